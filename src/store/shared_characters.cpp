#include "store/shared_characters.hpp"

#include "platform/file_io.hpp"
#include "store/character_merge.hpp"
#include "store/characters_file.hpp"

namespace velmor::store {
namespace {

// The list the file holds, when it reads; a file that does not is kept aside by the save.
std::optional<std::vector<Character>> stored_list(const std::filesystem::path& file) {
    auto text = platform::read_regular_file(file);
    if (!text) return std::nullopt;
    auto characters = record::from_text<std::vector<Character>>(*text);
    if (!characters) return std::nullopt;
    return std::move(*characters);
}

}  // namespace

std::vector<Character> SharedCharacters::read() {
    known_ = get_characters(data_folder_);
    last_in_file_ = known_;
    return known_;
}

std::expected<void, std::string> SharedCharacters::save(const std::vector<Character>& characters,
                                                        const CharacterSaveNotices& notices) {
    std::filesystem::path file = characters_file_path(data_folder_);
    auto stored = stored_list(file);
    if (!stored || *stored == known_) {
        auto saved = save_characters(data_folder_, characters, notices.damaged);
        if (saved) known_ = last_in_file_ = characters;
        return saved;
    }

    auto merged = merge_characters(known_, *stored, characters);
    std::optional<std::filesystem::path> kept_copy;
    if (merged.overrules_stored) {
        auto kept = keep_beside(file, "replaced");
        if (!kept) return std::unexpected(kept.error());
        kept_copy = std::move(*kept);
    }
    auto saved = save_characters(data_folder_, merged.characters, notices.damaged);
    if (!saved) return saved;
    // The page still holds its own list: the next save is merged against that,
    // and told only of what another launcher changed since.
    bool changed_since = *stored != last_in_file_;
    known_ = characters;
    last_in_file_ = std::move(merged.characters);
    if (notices.merged && (changed_since || kept_copy)) notices.merged(kept_copy);
    return {};
}

}  // namespace velmor::store
