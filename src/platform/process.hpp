#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace velmor::platform {

// Starts `program` with `arguments` (each one argument, no shell involved) in
// `working_folder`, with this process's environment (less what it set for
// itself only, see own_environment.hpp) and standard streams, and
// lets it go: it runs in a session of its own, is not a child of this process
// and is never waited for, so it outlives the caller and its terminal.
//
// A program name without a slash is looked up in the PATH folders. The error
// is "program not found" when no folder holds it, otherwise the system's
// description of why the program could not be started.
[[nodiscard]] std::expected<void, std::string> start_detached_process(const std::string& program,
                                                                      const std::vector<std::string>& arguments,
                                                                      const std::filesystem::path& working_folder);

}  // namespace velmor::platform
