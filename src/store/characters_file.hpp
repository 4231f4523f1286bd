#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "store/record_file.hpp"
#include "store/records.hpp"

namespace velmor::store {

[[nodiscard]] std::filesystem::path characters_file_path(const std::filesystem::path& data_folder);

// The saved characters in file order; an empty list when the file is missing,
// unreadable or holds any record that does not read. Never writes.
[[nodiscard]] std::vector<Character> get_characters(const std::filesystem::path& data_folder);

// Replaces the characters file with `characters` in the order given, or gives
// the system's error text. A file there that does not read is kept beside it
// first, and `notice` is told where.
[[nodiscard]] std::expected<void, std::string> save_characters(const std::filesystem::path& data_folder,
                                                               const std::vector<Character>& characters,
                                                               const KeptCopyNotice& notice = {});

}  // namespace velmor::store
