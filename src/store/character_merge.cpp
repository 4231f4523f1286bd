#include "store/character_merge.hpp"

#include <algorithm>
#include <map>
#include <string>

namespace velmor::store {
namespace {

using ById = std::map<std::string, const Character*>;

// The list's records by id; nothing when an id occurs twice.
bool index_by_id(const std::vector<Character>& characters, ById& index) {
    for (const auto& character : characters) {
        if (!index.emplace(character.id, &character).second) return false;
    }
    return true;
}

const Character* find(const ById& index, const std::string& id) {
    auto found = index.find(id);
    return found == index.end() ? nullptr : found->second;
}

std::vector<Character> merged_by_id(const std::vector<Character>& saved, const std::vector<Character>& stored,
                                    const ById& known, const ById& in_stored, const ById& in_saved) {
    std::vector<Character> merged;
    for (const auto& mine : saved) {
        const Character* before = find(known, mine.id);
        if (before == nullptr || mine != *before) {
            merged.push_back(mine);  // added or changed here
        } else if (const Character* theirs = find(in_stored, mine.id)) {
            merged.push_back(*theirs);  // unchanged here: as the other launcher has it
        }
        // Unchanged here and gone from the file: deleted there.
    }
    for (const auto& theirs : stored) {
        // Added there. A character this page deleted stays deleted.
        if (find(in_saved, theirs.id) == nullptr && find(known, theirs.id) == nullptr) merged.push_back(theirs);
    }
    return merged;
}

}  // namespace

MergedCharacters merge_characters(const std::vector<Character>& known, const std::vector<Character>& stored,
                                  const std::vector<Character>& saved) {
    ById known_by_id;
    ById stored_by_id;
    ById saved_by_id;
    bool matchable =
        index_by_id(known, known_by_id) && index_by_id(stored, stored_by_id) && index_by_id(saved, saved_by_id);
    MergedCharacters result{
        .characters = matchable ? merged_by_id(saved, stored, known_by_id, stored_by_id, saved_by_id) : saved,
    };
    // What the other launcher changed is every stored record that this page never knew.
    auto holds = [](const std::vector<Character>& list, const Character& character) {
        return std::ranges::find(list, character) != list.end();
    };
    result.overrules_stored = std::ranges::any_of(
        stored, [&](const Character& theirs) { return !holds(known, theirs) && !holds(result.characters, theirs); });
    return result;
}

}  // namespace velmor::store
