/*
 * Checks the update manifest in two stages: parsing its text, and verifying a bundle on disk
 * against its signed manifest. The parse test feeds hand-written manifests and needs no files. The
 * verify tests share a fixture with a temporary folder, a key pair and a fresh bundle; they sign a
 * bundle, then change it or switch keys and look at the result, where an empty optional means
 * accepted.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "main/UpdateManifest.h"
#include "tests/unit/UpdateFixtures.h"

namespace {
using namespace updatefixtures;
namespace fs = std::filesystem;

TEST(UpdateManifestParse, RefusesEntriesThatCouldLeaveTheBundle)
{
    const std::string head = "korrowan-manifest 1\n";
    const std::string digest(64, 'a');
    // A link may climb as long as it stays inside: from R/v, ../version leads to version at the
    // top of the bundle. The same ../x in a link at the top level, listed below, would land one
    // folder above it.
    EXPECT_TRUE(UpdateManifest::parse(head + "d\t755\t-\t-\tR\nl\t-\t-\t../version\tR/v\n"));
    const std::vector<std::string> bad = {
        "",                                             // no header
        "korrowan-manifest 2\n",                        // unknown form
        head + "f\t644\t1\t" + digest + "\t/etc/x\n",   // absolute
        head + "f\t644\t1\t" + digest + "\ta/../x\n",   // climbs
        head + "f\t644\t1\t" + digest + "\ta//x\n",     // empty name
        head + "l\t-\t-\t../x\tlink\n",                 // link leading out
        head + "l\t-\t-\tR/../../x\tlink\n",            // the same, less plainly
        head + "l\t-\t-\t/etc/passwd\tlink\n",          // absolute link
        head + "f\t644\t1\tABC\tx\n",                   // not a digest
        head + "f\t644\t1\t" + digest + "\tx\nd\t755\t-\t-\tx\n", // listed twice
        head + "f\t644\t1\t" + digest + "\tmanifest\n", // the manifest itself
        head + "p\t644\t-\t-\tfifo\n",                  // unknown type
        head + "f\t999\t1\t" + digest + "\tx\n",        // not octal
    };
    for (const auto& text : bad) EXPECT_FALSE(UpdateManifest::parse(text)) << text;
}

class UpdateManifestVerify : public ::testing::Test {
protected:
    // The order of these members matters: key and bundle are both built inside folder, so it has
    // to be constructed first, and it is destroyed last.
    TempFolder folder;
    KeyPair key{folder, "maker"};
    std::string bundle = makeBundle(folder, "Korrowan.app", "1.1.0");
};

TEST_F(UpdateManifestVerify, ASignedBundleVerifiesAndAnyChangeAfterSigningIsFound)
{
    struct Case {
        std::string name;
        std::function<void(const std::string&)> tamper;
    };
    const std::vector<Case> cases = {
        {"extra file", [](const std::string& b) { TempFolder::put(b + "/Resources/game/extra.js", "x"); }},
        {"extra folder", [](const std::string& b) { fs::create_directory(b + "/plugins"); }},
        {"missing file", [](const std::string& b) { fs::remove(b + "/Resources/game/index.html"); }},
        {"changed file, same size", [](const std::string& b) { TempFolder::put(b + "/version", "6.6.6\n"); }},
        {"mode change", [](const std::string& b) { ::chmod((b + "/version").c_str(), 0755); }},
        {"link retargeted",
         [](const std::string& b) {
             fs::remove(b + "/Resources/start.html");
             fs::create_symlink("/etc/passwd", b + "/Resources/start.html");
         }},
        {"file became a link",
         [](const std::string& b) {
             fs::remove(b + "/version");
             fs::create_symlink("korrowan", b + "/version");
         }},
        {"manifest edited", [](const std::string& b) { TempFolder::put(b + "/manifest", "korrowan-manifest 1\n"); }},
        {"signature removed", [](const std::string& b) { fs::remove(b + "/manifest.minisig"); }},
    };
    for (const auto& c : cases) {
        // The range loop binds c by reference, so its address minus the start of the vector is its
        // index: the first case gets case-0.app. Each case therefore tampers with a copy of its
        // own.
        const std::string copy = folder / ("case-" + std::to_string(&c - cases.data())) + ".app";
        // Without copy_symlinks the links would be followed and their targets copied, and the copy
        // would no longer have the links of the bundle.
        fs::copy(bundle, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        signBundle(copy, key);
        // The untouched copy has to verify first; otherwise the refusal after tampering could have
        // some other cause.
        ASSERT_EQ(UpdateManifest::verify(copy, key.publicText), std::nullopt) << c.name;
        c.tamper(copy);
        EXPECT_NE(UpdateManifest::verify(copy, key.publicText), std::nullopt) << c.name;
    }
}

TEST_F(UpdateManifestVerify, OnlyTheMakersKeyIsAccepted)
{
    signBundle(bundle, key, false);
    EXPECT_EQ(UpdateManifest::verify(bundle, key.publicText), std::nullopt);
    const KeyPair other(folder, "other");
    // A well-formed key that did not sign the bundle and a key that cannot be used at all give
    // different messages.
    EXPECT_EQ(UpdateManifest::verify(bundle, other.publicText), "bad signature");
    EXPECT_EQ(UpdateManifest::verify(bundle, ""), "no usable public key");
}

TEST_F(UpdateManifestVerify, ASignedLinkLeadingOutsideIsRefused)
{
    // From Resources, the first .. reaches the bundle and the second its parent. The link is made
    // before signing, so it is part of what the maker's key signed and is refused all the same.
    fs::create_symlink("../../outside", bundle + "/Resources/escape");
    signBundle(bundle, key);
    EXPECT_EQ(UpdateManifest::verify(bundle, key.publicText), "malformed manifest");
}

} // namespace
