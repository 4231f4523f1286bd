#pragma once

// Native programs of the machine that runs wine, started from a test under
// wine through /bin/sh.

#include <filesystem>
#include <string>

namespace velmor::testing {

// The host's path of a Windows path (wine's own mapping).
[[nodiscard]] std::string host_path(const std::filesystem::path& path);
// A text in single quotes for the shell.
[[nodiscard]] std::string shell_quoted(const std::string& text);
// Starts a native shell command and lets it run.
void start_host_shell(const std::string& command);
// Runs a native shell command to its end and gives its exit status. The
// command is run inside ( ) by /bin/sh -c "...": it must hold no double quote.
[[nodiscard]] unsigned long run_host_shell(const std::string& command);

}  // namespace velmor::testing
