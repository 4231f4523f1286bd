#pragma once

// Writing of the store's JSON files.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "foundation/record.hpp"

namespace velmor::store {

// Writes the value pretty-printed, making the file's folder first when it is
// missing. The old file is replaced in one step, so a failed write leaves it
// whole; the error is the system's description.
[[nodiscard]] std::expected<void, std::string> write_json_file(const std::filesystem::path& path, const Json& value);

}  // namespace velmor::store
