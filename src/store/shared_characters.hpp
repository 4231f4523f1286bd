#pragma once

// The characters file as one launcher uses it while other launchers may use
// it too: copies in other folders share the player's data folder, and so does
// a start that found no answering window to hand over to. Each page saves its
// whole list, so a save that simply replaced the file would drop what another
// launcher saved meanwhile. This remembers the list its page last read or
// saved, and a save that finds the file holding something else merges the
// other launcher's changes in.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/record_file.hpp"
#include "store/records.hpp"

namespace velmor::store {

struct CharacterSaveNotices {
    // Where the bytes of a file that did not read were kept.
    KeptCopyNotice damaged{};
    // Another launcher had changed the file since this one read it, and its
    // changes were merged in. Where one of them gave way to a change made
    // here, its list was kept, at the path given.
    std::function<void(const std::optional<std::filesystem::path>& kept_copy)> merged{};
};

class SharedCharacters {
public:
    explicit SharedCharacters(std::filesystem::path data_folder) : data_folder_(std::move(data_folder)) {}

    // The list in the file, as `get_characters` reads it.
    [[nodiscard]] std::vector<Character> read();

    // Saves `characters`, joined with what another launcher saved since this
    // one last read or saved the file (see `merge_characters`), or gives the
    // system's error text. The file's format is the same either way.
    [[nodiscard]] std::expected<void, std::string> save(const std::vector<Character>& characters,
                                                        const CharacterSaveNotices& notices = {});

private:
    std::filesystem::path data_folder_;
    // What the page holds as far as it knows the file: before its first read,
    // nothing, so that a save then keeps every character already stored.
    std::vector<Character> known_;
    // What this launcher last found in the file or wrote there; after a merge
    // it holds more than the page knows.
    std::vector<Character> last_in_file_;
};

}  // namespace velmor::store
