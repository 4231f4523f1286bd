#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmor::launch {

// Chooses the Java program for a launch: the first runtime bundled beside the
// launcher executable, else the bare program name, left to the PATH search.
// `executable_path` is the launcher executable's own path, if the system could
// tell it; without it nothing is searched. One diagnostic line goes to stderr
// when the search ran. The search is repeated on every call, nothing is kept.
[[nodiscard]] std::string find_java_executable(const std::optional<std::filesystem::path>& executable_path);

}  // namespace velmor::launch
