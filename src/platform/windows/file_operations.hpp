#pragma once

// File steps that more than one of the Windows layer's file services take.

#include <filesystem>

namespace velmor::platform::windows {

// Moves the file `from` over `to`, flushed to disk before it returns. A reader
// that has `to` open without allowing deletion blocks the move for the moment
// it reads, so a refusal is retried for a short while before it counts. On
// failure GetLastError tells why.
[[nodiscard]] bool move_over(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the regular file at `path` unless some handle has it open; a link,
// a folder or a file in use stays. Whether the file is gone, or was not there.
bool remove_unless_open(const std::filesystem::path& path);

}  // namespace velmor::platform::windows
