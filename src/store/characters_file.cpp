/*
 * Keeps the character list as one JSON file in the data folder. Reading gives an empty list on any
 * failure, and saving goes through the shared JSON writer, with reads_as checking whether the old
 * file still reads.
 */
#include "store/characters_file.hpp"

#include "platform/file_io.hpp"
#include "store/files.hpp"
#include "store/record_file.hpp"

namespace velmor::store {

std::filesystem::path characters_file_path(const std::filesystem::path& data_folder) {
    return data_folder / characters_file_name;
}

std::vector<Character> get_characters(const std::filesystem::path& data_folder) {
    auto text = platform::read_whole_file(characters_file_path(data_folder));
    if (!text) return {};
    // A file that fails to parse yields the same empty list as a missing one.
    return record::from_text<std::vector<Character>>(*text).value_or(std::vector<Character>{});
}

std::expected<void, std::string> save_characters(const std::filesystem::path& data_folder,
                                                 const std::vector<Character>& characters,
                                                 const KeptCopyNotice& notice) {
    return write_json_file(characters_file_path(data_folder), record::to_json(characters),
                           reads_as<std::vector<Character>>, notice);
}

}  // namespace velmor::store
