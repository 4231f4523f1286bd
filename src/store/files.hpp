#pragma once

#include <string_view>

namespace velmor::store {

// The files of the data folder that the store reads and writes.
inline constexpr std::string_view config_file_name = "config.json";
inline constexpr std::string_view characters_file_name = "characters.json";

}  // namespace velmor::store
