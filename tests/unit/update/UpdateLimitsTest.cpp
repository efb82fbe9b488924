/*
 * Checks the bounds an update keeps: how many bytes a download or an unpacked archive may take,
 * which URLs are fetched, and which temporary items a sweep may remove. Tables of inputs and
 * results drive the calculations, while real folders serve for measuring free space and for
 * sweeping. Limits are in bytes, where 0 means no bound and 1 means nothing fits. For the sweep,
 * ownerOf reads an owner from a name and two callbacks say whether that owner still lives.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <unistd.h>

#include "main/update/UpdateLimits.h"
#include "main/update/UpdateSweep.h"
#include "main/common/Url.h"
#include "tests/double/TempFolder.h"

namespace {
constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
const std::string uuid = "1B4E28BA-2FA1-41D2-883F-0016D3CCA427";

// The limit is the smaller of the feed's size and the free space less a reserve of 256 MiB: with
// 1000 MiB free the room is 744 MiB, so a feed of 5000 MiB is cut to that. With the room used up
// the answer is 1 and not 0, because 0 would lift the bound. A size of -3 counts as unknown, which
// leaves 300 - 256 = 44 MiB.
TEST(UpdateLimits, TheDownloadStopsAtTheFeedsSizeAndNeverEatsTheReserve)
{
    struct Case {
        std::int64_t feedSize;
        std::optional<std::int64_t> free;
        std::int64_t limit;
    } const cases[] = {
        {754671, 10'000 * MiB, 754671},             // the feed's size
        {0, std::nullopt, 0},                       // nothing known: no bound
        {0, 1000 * MiB, 1000 * MiB - 256 * MiB},    // no size: the room
        {5000 * MiB, 1000 * MiB, 744 * MiB},        // a feed larger than the room
        {754671, std::nullopt, 754671},
        {754671, 100 * MiB, 1},                     // under the reserve already: nothing fits
        {-3, 300 * MiB, 44 * MiB},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateLimits::download(c.feedSize, c.free), c.limit) << c.feedSize << " " << c.free.value_or(-1);
}

// An archive of 3 MiB may unpack to 3 * 16 = 48 MiB, or to 280 - 256 = 24 MiB where the disk has
// less room. Sixteen times 10 KiB is 160 KiB, so the floor of 16 MiB applies. Half the largest
// int64 times sixteen does not fit the type, so the result is held at the largest value.
TEST(UpdateLimits, UnpackingIsBoundBySixteenTimesTheArchiveAndTheRoom)
{
    struct Case {
        std::int64_t archive;
        std::optional<std::int64_t> free;
        std::int64_t limit;
    } const cases[] = {
        {3 * MiB, std::nullopt, 48 * MiB},
        {3 * MiB, 10'000 * MiB, 48 * MiB},
        {3 * MiB, 280 * MiB, 24 * MiB},     // the room is smaller
        {10 * 1024, std::nullopt, 16 * MiB}, // the floor
        {0, std::nullopt, 16 * MiB},
        {most / 2, std::nullopt, most},      // no overflow
        {3 * MiB, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateLimits::unpacked(c.archive, c.free), c.limit) << c.archive << " " << c.free.value_or(-1);
    // value_or(0) makes a failed measurement fail here too.
    EXPECT_GT(UpdateLimits::freeSpace("/").value_or(0), 0);
    EXPECT_EQ(UpdateLimits::freeSpace("/no/such/folder"), std::nullopt);
}

// The scheme is compared without regard to case, but its two slashes are required: an upper-case
// HTTPS passes, while https: followed directly by a host is refused.
TEST(UpdateUrls, OnlyHttpAndHttpsAreFetched)
{
    struct Case {
        const char* url;
        bool web;
    } const cases[] = {
        {"https://updates.example/vesk.json", true}, {"http://127.0.0.1:8080/vesk.json", true},
        {"HTTPS://updates.example/x", true},         {"file:///tmp/vesk.json", false},
        {"ftp://updates.example/x", false},          {"data:,{}", false},
        {"https:updates.example/x", false},          {"/updates/vesk.json", false},
        {"", false},                                 {"javascript:alert(1)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Url::isWeb(c.url), c.web) << c.url;
}

// The whole name must fit a known form, so one extra letter after .dmg or a seventh character in
// the download's suffix leaves the item without an owner. A process id of 0 is not accepted
// either.
TEST(UpdateSweep, TellsWhoseEachTemporaryItemIs)
{
    using Owner = UpdateSweep::Owner;
    struct Case {
        std::string name;
        Owner owner;
    } const cases[] = {
        {"korrowan-download-4242-a1B2c3", {Owner::process, 4242}},
        {"zdupdate-4242-" + uuid + ".dmg", {Owner::process, 4242}},
        {"zdupdate-mnt-17-" + uuid, {Owner::process, 17}},
        {"zdupdate-" + uuid + ".sh", {Owner::script, 0}},
        {"korrowan-download-a1B2c3", {}},          // no process id: an older run's, or another's
        {"zdupdate-" + uuid + ".dmg", {}},
        {"zdupdate-mnt-" + uuid, {}},
        {"zdupdate-0-" + uuid + ".dmg", {}},
        {"zdupdate-4242-" + uuid + ".dmgx", {}},
        {"zdupdate-4242-" + uuid, {}},
        {"save.json", {}},
        {"korrowan-download-4242-a1B2c3d", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(UpdateSweep::ownerOf(c.name), c.owner) << c.name;
}

TEST(UpdateSweep, RemovesOnlyWhatNoLivingProcessOwns)
{
    TempFolder folder;
    const std::string tmp = folder.makeFolder("tmp");
    folder.write("tmp/korrowan-download-100-aaaaaa", "partial");
    folder.write("tmp/korrowan-download-200-bbbbbb", "someone else's, running");
    // For an ordinary user, removing Resources needs write permission on Korrowan.app, which gets
    // mode 0500 next, so the sweep has to make that folder writable before it can empty it.
    folder.makeFolder("tmp/zdupdate-mnt-100-" + uuid + "/Korrowan.app/Resources");
    ::chmod((tmp + "/zdupdate-mnt-100-" + uuid + "/Korrowan.app").c_str(), 0500); // unpacked read-only
    folder.write("tmp/zdupdate-100-" + uuid + ".dmg", "archive");
    folder.write("tmp/zdupdate-" + uuid + ".sh", "#!/bin/sh\n");
    const std::string other = "zdupdate-2B4E28BA-2FA1-41D2-883F-0016D3CCA427.sh";
    folder.write("tmp/" + other, "#!/bin/sh\n");
    folder.write("tmp/korrowan-download-aaaaaa", "an older run's");
    folder.write("tmp/notes.txt", "not ours");
    // A planted link with an owner's name goes; what it points at stays.
    const std::string target = folder.makeFolder("target");
    folder.write("target/keep", "x");
    std::filesystem::create_symlink(target, tmp + "/zdupdate-mnt-100-2B4E28BA-2FA1-41D2-883F-0016D3CCA427");

    // Process 200 lives and 100 does not, and the script whose path ends in other still runs. Five
    // items go: the download, mount folder and .dmg of 100, the idle script, and the link.
    const auto removed = UpdateSweep::sweep(
        tmp, [](long pid) { return pid == 200; }, [&](const std::string& path) { return path.ends_with(other); });
    EXPECT_EQ(removed.size(), 5u);
    EXPECT_EQ(TempFolder::names(tmp), (std::vector<std::string>{"korrowan-download-200-bbbbbb",
                                                                "korrowan-download-aaaaaa", "notes.txt", other}));
    EXPECT_EQ(TempFolder::contents(target + "/keep"), "x");
    EXPECT_TRUE(UpdateSweep::processAlive(::getpid()));
}

} // namespace

TEST(UpdateLimits, RoomBesideTheApplicationKeepsTheReserveAndSaysHowMuchIsMissing)
{
    TempFolder folder;
    const auto left = UpdateLimits::room(UpdateLimits::freeSpace(folder.path()));
    ASSERT_TRUE(left);
    EXPECT_FALSE(UpdateLimits::checkRoom(folder.path(), 1));
    EXPECT_FALSE(UpdateLimits::checkRoom(folder.path(), *left));
    // checkRoom returns the reason for a refusal, or nothing when the size fits. The 64 MiB on top
    // leave a margin in case some space is freed between the two measurements.
    const auto refused = UpdateLimits::checkRoom(folder.path(), *left + (64LL << 20));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->starts_with("there is not enough disk space (the new version needs "));
    EXPECT_TRUE(refused->ends_with(" MB can be used)"));
    // Unknown free space refuses nothing: the write itself still reports a full disk.
    EXPECT_FALSE(UpdateLimits::checkRoom(folder / "missing", 1LL << 62));
}
