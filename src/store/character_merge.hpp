#pragma once

// Joining the character list one launcher saves with the one another launcher
// saved meanwhile into the same file.

#include <vector>

#include "store/records.hpp"

namespace velmor::store {

struct MergedCharacters {
    std::vector<Character> characters;
    // Some record as the other launcher saved it is not in `characters`: both
    // changed the same character, or this one deleted a character the other
    // had changed. Its list is then worth keeping aside.
    bool overrules_stored = false;
};

// A three-way merge by `id`. `known` is the list this launcher's page last read
// or saved, `stored` what the file holds now, `saved` what the page saves. A
// change made on one side only wins: a character added, changed or deleted
// there. Where both sides changed a character, `saved` wins. The result keeps
// the order of `saved`, then the characters added in `stored` in their order.
// Lists that hold an id twice cannot be matched by id: `saved` is taken whole.
[[nodiscard]] MergedCharacters merge_characters(const std::vector<Character>& known,
                                                const std::vector<Character>& stored,
                                                const std::vector<Character>& saved);

}  // namespace velmor::store
