#pragma once

#include <filesystem>
#include <span>
#include <string>

namespace velmor::launch {

// Chooses the Java program for a launch: the first bundled runtime found in
// `runtime_folders`, tried folder by folder in the order given, else the bare
// program name, left to the PATH search. A relative folder is never searched,
// since it would depend on the working folder; with no folder left nothing is
// searched. One diagnostic line goes to stderr when the search ran. The search
// is repeated on every call, nothing is kept.
[[nodiscard]] std::string find_java_executable(std::span<const std::filesystem::path> runtime_folders);

}  // namespace velmor::launch
