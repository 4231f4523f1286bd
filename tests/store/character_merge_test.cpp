// Joining what one launcher saves with what another saved meanwhile. A list is
// written as the characters' usernames, with "*" after one whose Quick Play is
// on and "+" after one whose password was stored again; every character's id
// is its username.

#include "store/character_merge.hpp"

#include <sstream>

#include <gtest/gtest.h>

namespace velmor::store {
namespace {

// A word such as "aldric*+" loses its '+' first and then its '*', so the marks must appear in that
// order; a '+' changes the cipher text, which makes a stored-again password count as a change.
std::vector<Character> list(std::string_view names) {
    std::vector<Character> characters;
    std::istringstream words{std::string(names)};
    for (std::string word; words >> word;) {
        bool stored_again = word.ends_with('+');
        if (stored_again) word.pop_back();
        bool quick = word.ends_with('*');
        if (quick) word.pop_back();
        std::string cipher_text = "U2FsdGVkX1+" + word + (stored_again ? "+again" : "");
        characters.push_back({word, word, cipher_text, quick, "2026-12-17T10:00:00.000Z"});
    }
    return characters;
}

// Turns a list back into the same notation, reading the Quick Play flag and the "+again" ending.
std::string names(const std::vector<Character>& characters) {
    std::string text;
    for (const auto& c : characters) {
        text += (text.empty() ? "" : " ") + c.username + (c.quickLaunch ? "*" : "") +
                (c.passwordCipherText.ends_with("+again") ? "+" : "");
    }
    return text;
}

TEST(CharacterMerge, ChangesOfEitherLauncherSurviveAndOnlyAClashOverrulesTheStoredList) {
    struct Case {
        const char* what;
        const char* known;
        const char* stored;
        const char* saved;
        const char* merged;
        bool overrules_stored;
    };
    // Arguments are what was last read, what is stored now and what is being saved: in the first
    // case "aldric cael" is saved over "aldric brenna", and the result keeps the saved order and
    // appends brenna, added meanwhile. overrules_stored is true only for the clashes: two
    // different changes to one character, a change there with a delete here, and a repeated id.
    const Case cases[] = {
        {"added there, added here", "aldric", "aldric brenna", "aldric cael", "aldric cael brenna", false},
        {"added there, deleted here", "aldric cael", "aldric cael brenna", "cael", "cael brenna", false},
        {"deleted there", "aldric brenna", "aldric", "aldric brenna cael", "aldric cael", false},
        {"changed there", "aldric brenna", "aldric* brenna", "aldric brenna cael", "aldric* brenna cael", false},
        {"changed here", "aldric brenna", "aldric brenna cael", "aldric brenna*", "aldric brenna* cael", false},
        {"the same change on both", "aldric", "aldric*", "aldric*", "aldric*", false},
        {"changed on both", "aldric brenna", "aldric+ brenna", "aldric* brenna", "aldric* brenna", true},
        {"changed there, another changed here", "aldric brenna*", "aldric brenna", "aldric* brenna*", "aldric* brenna",
         false},
        {"changed there, deleted here", "aldric brenna", "aldric brenna*", "aldric", "aldric", true},
        {"deleted there, changed here", "aldric brenna", "aldric", "aldric brenna*", "aldric brenna*", false},
        {"nothing read before", "", "aldric brenna", "cael", "cael aldric brenna", false},
        {"an id twice", "aldric", "aldric brenna brenna", "aldric cael", "aldric cael", true},
    };
    for (const auto& c : cases) {
        auto merged = merge_characters(list(c.known), list(c.stored), list(c.saved));
        EXPECT_EQ(names(merged.characters), c.merged) << c.what;
        EXPECT_EQ(merged.overrules_stored, c.overrules_stored) << c.what;
    }
}

}  // namespace
}  // namespace velmor::store
