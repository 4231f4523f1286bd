#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "store/records.hpp"

namespace velmor::store {

[[nodiscard]] std::filesystem::path config_file_path(const std::filesystem::path& data_folder);

// The settings in the data folder; the whole default record when the file is
// missing, unreadable or not a valid Config. Never writes.
[[nodiscard]] Config get_config(const std::filesystem::path& data_folder);

// Replaces the settings file with `config`, or gives the system's error text.
[[nodiscard]] std::expected<void, std::string> save_config(const std::filesystem::path& data_folder,
                                                           const Config& config);

}  // namespace velmor::store
