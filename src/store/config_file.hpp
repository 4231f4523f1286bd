#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "store/record_file.hpp"
#include "store/records.hpp"

namespace velmor::store {

[[nodiscard]] std::filesystem::path config_file_path(const std::filesystem::path& data_folder);

// The settings in the data folder; the whole default record when the file is
// missing, unreadable or not a valid Config. Never writes.
[[nodiscard]] Config get_config(const std::filesystem::path& data_folder);

// Replaces the settings file with `config`, or gives the system's error text.
// A file there that does not read is kept beside it first, and `notice` is told where.
[[nodiscard]] std::expected<void, std::string> save_config(const std::filesystem::path& data_folder,
                                                           const Config& config, const KeptCopyNotice& notice = {});

}  // namespace velmor::store
