/*
 * Checks that a manifest is refused when an entry or link could lead out of the bundle, and that a
 * bundle changed after signing no longer passes. The first tests hand text to parse and compare
 * its verdict on links with resolvesInside. The later ones sign a real bundle on disk and call
 * verify, which answers with a problem or with nothing. compare can also take records of files
 * hashed while they were written, which spare a second read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <thread>

#include "main/common/FileDescriptor.h"
#include "main/update/UpdateManifest.h"
#include "tests/unit/update/UpdateFixtures.h"

namespace {
using namespace updatefixtures;
namespace fs = std::filesystem;

TEST(UpdateManifestParse, RefusesEntriesThatCouldLeaveTheBundle)
{
    const std::string head = "korrowan-manifest 1\n";
    const std::string digest(64, 'a');
    // A line holds type, mode, size, value and path between tabs, with - for what does not apply.
    // The link R/v steps up from R to the top of the bundle, which is still inside, and its target
    // need not be listed.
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

TEST(UpdateManifestLinks, ALinkIsResolvedThroughEveryLinkInsideTheBundle)
{
    // Resolving by text alone is not enough: from R/S, the target ../up/.. reads like R, but R/up
    // is a link to .., so it reaches the top of the bundle and the last .. leaves it. With ../up/R
    // the same way ends in R, inside.
    struct Case {
        std::vector<std::pair<std::string, std::string>> links; // path, target
        std::string folders;                                    // space-separated folder entries
        std::string checked;
        bool inside;
    } const cases[] = {
        {{{"R/v", "../version"}}, "R", "R/v", true},
        {{{"y", "."}, {"x", "y/.."}}, "", "x", false},          // y is the top, so y/.. is above it
        {{{"y", "."}, {"x", "y/y/y/R"}}, "R", "x", true},       // going round through y stays inside
        {{{"a", "b/.."}, {"b", "R/.."}}, "R", "a", false},      // b leads to the top, so b/.. is above it
        {{{"a", "b/R"}, {"b", "."}}, "R", "a", true},
        {{{"R/up", ".."}, {"R/S/x", "../up/.."}}, "R R/S", "R/S/x", false},
        {{{"R/up", ".."}, {"R/S/x", "../up/R"}}, "R R/S", "R/S/x", true},
        {{{"p", "q"}, {"q", "p"}}, "", "p", false},             // a loop never resolves
        {{{"a", "/etc"}}, "", "a", false},
        {{{"a", "R/../../x"}}, "R", "a", false},
    };
    for (const auto& c : cases) {
        UpdateManifest::Entries entries;
        std::string folders = c.folders;
        // Takes one name per round: from "R R/S" first R, then R/S. With no space left, find gives
        // npos, substr takes the rest and the loop ends.
        for (std::size_t at = 0; !folders.empty();) {
            at = folders.find(' ');
            entries[folders.substr(0, at)] = UpdateManifest::Entry{'d', 0755, 0, ""};
            folders = at == std::string::npos ? "" : folders.substr(at + 1);
        }
        std::string text = "korrowan-manifest 1\n";
        // The folders are written out before the links join entries, as this loop would otherwise
        // list links as folders too.
        for (const auto& [path, entry] : entries) text += "d\t755\t-\t-\t" + path + "\n";
        for (const auto& [path, target] : c.links) {
            entries[path] = UpdateManifest::Entry{'l', 0, 0, target};
            text += "l\t-\t-\t" + target + "\t" + path + "\n";
        }
        EXPECT_EQ(UpdateManifest::resolvesInside(entries, c.checked), c.inside) << text;
        // The manifest is refused exactly when one of its links leads out.
        bool allInside = true;
        // The checked link may lead out while another stays in, as with x and y, so the verdict on
        // the whole text has to count each link.
        for (const auto& [path, target] : c.links) allInside = allInside && UpdateManifest::resolvesInside(entries, path);
        EXPECT_EQ(UpdateManifest::parse(text).has_value(), allInside) << text;
    }
}

// Members are built in the order they stand: the key and the bundle are made in folder, so it has
// to come first. Each test gets a fresh set.
class UpdateManifestVerify : public ::testing::Test {
protected:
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
        const std::string copy = folder / ("case-" + std::to_string(&c - cases.data())) + ".app";
        // Without copy_symlinks the copy would hold the files the links point to instead of the
        // links.
        fs::copy(bundle, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        signBundle(copy, key);
        // Verifying before the change proves that a later problem comes from the tampering. The
        // new version text keeps the file's size, so in that case the digest has to tell.
        ASSERT_EQ(UpdateManifest::verify(copy, key.publicText), std::nullopt) << c.name;
        c.tamper(copy);
        EXPECT_NE(UpdateManifest::verify(copy, key.publicText), std::nullopt) << c.name;
    }
}

// A writer that hashed a file on its way in spares the check a second read,
// but only while the path holds that same file, unchanged since.
TEST_F(UpdateManifestVerify, AFileRecordedAsWrittenIsTrustedOnlyWhileItIsThatFileUnchanged)
{
    signBundle(bundle, key);
    const auto entries = UpdateManifest::signedEntriesOf(bundle, key.publicText);
    ASSERT_TRUE(entries);
    const std::string right = entries->at("version").value;
    // The digest is the caller's claim and is not computed from the file here, which lets a case
    // record content that does not match it.
    const auto record = [](const std::string& file, const std::string& digest) {
        const FileDescriptor open(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        return UpdateManifest::written(open.get(), digest).value_or(UpdateManifest::Written{});
    };
    struct Case {
        std::string name;
        std::function<UpdateManifest::Written(const std::string& file)> write;
        std::optional<std::string> problem;
    };
    // The second case passes with wrong content, which shows that compare took the record's word
    // and did not read the file. The third fails with right content, as the recorded digest still
    // has to equal the manifest's.
    const std::vector<Case> cases = {
        {"untouched", [&](const std::string& f) { return record(f, right); }, std::nullopt},
        {"recorded over changed content, not read again",
         [&](const std::string& f) {
             TempFolder::put(f, "6.6.6\n");
             return record(f, right);
         },
         std::nullopt},
        {"recorded digest not the manifest's", [&](const std::string& f) { return record(f, std::string(64, '0')); },
         "changed content: version"},
        {"rewritten in place, same size",
         [&](const std::string& f) {
             // The record is taken before the rewrite, so its digest is right and the size stays
             // the same; the later change time is what gives the file away.
             auto written = record(f, right);
             // Kernels without fine change times move them in clock ticks.
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
             TempFolder::put(f, "6.6.6\n");
             return written;
         },
         "changed content: version"},
        {"replaced by another file",
         [&](const std::string& f) {
             // The rename puts a different file at the path, so the record no longer belongs to
             // what is found there.
             auto written = record(f, right);
             TempFolder::put(f + ".new", "6.6.6\n");
             fs::rename(f + ".new", f);
             return written;
         },
         "changed content: version"},
    };
    for (const auto& c : cases) {
        const std::string copy = folder / ("recorded-" + std::to_string(&c - cases.data())) + ".app";
        fs::copy(bundle, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        // The record is made on the copy, since it holds for that one file on disk and not for
        // another with the same name and content.
        const UpdateManifest::WrittenFiles written{{"version", c.write(copy + "/version")}};
        EXPECT_EQ(UpdateManifest::compare(copy, *entries, nullptr, &written), c.problem) << c.name;
    }
}

TEST_F(UpdateManifestVerify, OnlyTheMakersKeyIsAccepted)
{
    signBundle(bundle, key, false);
    EXPECT_EQ(UpdateManifest::verify(bundle, key.publicText), std::nullopt);
    const KeyPair other(folder, "other");
    EXPECT_EQ(UpdateManifest::verify(bundle, other.publicText), "bad signature");
    EXPECT_EQ(UpdateManifest::verify(bundle, ""), "no usable public key");
}

TEST_F(UpdateManifestVerify, ASignedLinkLeadingOutsideIsRefused)
{
    // From Resources the first .. reaches the bundle and the second its parent. The signature is
    // good, so the refusal rests on the link and not on the key.
    fs::create_symlink("../../outside", bundle + "/Resources/escape");
    signBundle(bundle, key);
    EXPECT_EQ(UpdateManifest::verify(bundle, key.publicText), "malformed manifest");
}

TEST_F(UpdateManifestVerify, TwoLinksThatLeadOutTogetherAreRefused)
{
    // y leads to the top of the bundle, and x goes through y to the top and then one step above
    // it, though y/.. reads as the bundle itself when y is taken for a folder.
    fs::create_symlink(".", bundle + "/y");
    fs::create_symlink("y/..", bundle + "/x");
    signBundle(bundle, key);
    EXPECT_EQ(UpdateManifest::verify(bundle, key.publicText), "malformed manifest");
}

} // namespace
