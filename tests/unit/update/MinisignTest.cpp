/*
 * Signs a small manifest with the real minisign tool and checks that verification accepts it as it
 * is and refuses changes to the message, the signature, the trusted comment or the key. The suite
 * runs once for each value of its bool parameter, which is handed to the signing helper. Reading
 * of public keys is tested apart, on literal texts.
 */
#include <gtest/gtest.h>

#include "main/update/Minisign.h"
#include "tests/unit/update/UpdateFixtures.h"

namespace {
using namespace updatefixtures;

class MinisignTest : public ::testing::TestWithParam<bool> {
protected:
    // Must stay above the key, whose constructor uses the folder: members are built in the order
    // declared.
    TempFolder folder;
    KeyPair key{folder, "maker"};
};

TEST_P(MinisignTest, SignaturesOfTheRealToolVerifyAndAnyChangeIsRefused)
{
    const std::string message = "korrowan-manifest 1\nf\t644\t1\tab\tx\n";
    const std::string file = folder.write("manifest", message);
    signFile(file, key, GetParam());
    const std::string signature = *TempFolder::contents(file + ".minisig");
    const auto publicKey = Minisign::readPublicKey(key.publicText);
    ASSERT_TRUE(publicKey);

    EXPECT_TRUE(Minisign::verify(message, signature, *publicKey));

    // 13 shares no factor with 8, so the steps reach every bit position: bit 13 is bit 5 of byte
    // 1, bit 26 is bit 2 of byte 3.
    for (std::size_t bit = 0; bit < message.size() * 8; bit += 13) {
        std::string flipped = message;
        flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
        EXPECT_FALSE(Minisign::verify(flipped, signature, *publicKey)) << "bit " << bit;
    }
    // The signature line and the trusted comment are covered as well.
    std::string badSignature = signature;
    // Lands on the 20th character of the second line, past the algorithm and key id that its
    // base64 text begins with.
    const auto line2 = badSignature.find('\n') + 20;
    badSignature[line2] = badSignature[line2] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(Minisign::verify(message, badSignature, *publicKey));
    std::string badComment = signature;
    // The leading newline keeps the search from matching inside "untrusted comment: " on the first
    // line. The pattern is 18 characters long, so the X replaces the comment's first character.
    badComment.replace(badComment.find("\ntrusted comment: ") + 18, 1, "X");
    EXPECT_FALSE(Minisign::verify(message, badComment, *publicKey));

    const KeyPair other(folder, "other");
    EXPECT_FALSE(Minisign::verify(message, signature, *Minisign::readPublicKey(other.publicText)));
}

INSTANTIATE_TEST_SUITE_P(PrehashedAndLegacy, MinisignTest, ::testing::Bool());

TEST(MinisignKey, ReadsTheKeyLineWithOrWithoutItsComment)
{
    const std::string line = "RWQCDafn4UswTvEeRs5Zq6x2QJ4tWrcYAzK2wdFmYXdgsxKV6XfK31p6";
    const auto bare = Minisign::readPublicKey(line);
    const auto withComment =
        Minisign::readPublicKey("untrusted comment: minisign public key 4E304BE1E7A70D02\n" + line + "\n");
    ASSERT_TRUE(bare && withComment);
    EXPECT_EQ(bare->key, withComment->key);
    EXPECT_EQ(bare->id[0], 0x02); // the id is stored little-endian
    for (const std::string bad : {"", "untrusted comment: only", "RWQCDafn4Usw", "not base64 at all!!"})
        EXPECT_FALSE(Minisign::readPublicKey(bad)) << bad;
}

} // namespace
