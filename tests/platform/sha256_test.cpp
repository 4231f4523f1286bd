/*
 * Checks the Sha256 hasher against known digests, fed both all at once and in pieces of 1, 7, 64
 * and 65 bytes. The result must not depend on where the update calls split the input. hex_digest
 * is compared as lowercase hex.
 */
#include "platform/sha256.hpp"

#include <string>

#include <gtest/gtest.h>

namespace velmor::platform {
namespace {

struct DigestCase {
    std::string input;
    std::string digest;
};

// Published test vectors, and one that crosses the 64-byte block boundary.
const DigestCase cases[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
};

TEST(Sha256Test, DigestOfWholeInputMatchesPublishedVectors) {
    for (const auto& c : cases) {
        Sha256 digest;
        digest.update(c.input);
        EXPECT_EQ(digest.hex_digest(), c.digest) << "input of " << c.input.size() << " bytes";
    }
}

TEST(Sha256Test, DigestDoesNotDependOnHowTheInputIsCut) {
    for (const auto& c : cases) {
        // 64 is exactly one block, while pieces of 7 and 65 straddle block boundaries.
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{65}}) {
            Sha256 digest;
            // substr clamps the last piece to what remains. Empty input makes no update calls at
            // all, so a hasher never fed must give the empty input's digest.
            for (std::size_t at = 0; at < c.input.size(); at += piece)
                digest.update(std::string_view(c.input).substr(at, piece));
            EXPECT_EQ(digest.hex_digest(), c.digest) << c.input.size() << " bytes in pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace velmor::platform
