// Only a process alone on the save folder sweeps it; every running one holds it.
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include "main/save/SaveFolderLock.h"
#include "tests/unit/app/AppDelegateFixture.h"

namespace {

using Standing = SaveFolderLock::Standing;

TEST(SaveFolderLock, SweepsOnlyWhenNoOtherProcessHoldsTheFolder)
{
    enum class Other { none, running, sweepingForever, ended };
    const struct {
        Other other;
        std::optional<Standing> standing;
        bool swept;
        int failure;
    } cases[] = {
        {Other::none, Standing::alone, true, 0},
        {Other::running, Standing::shared, false, 0},
        {Other::ended, Standing::alone, true, 0},
        // Someone other than the shell keeps it exclusively: run on without it.
        {Other::sweepingForever, std::nullopt, false, EWOULDBLOCK},
    };
    for (const auto& c : cases) {
        TempFolder root;
        // Each open() is its own holder, as another process would be.
        std::optional<SaveFolderLock> running;
        // Opened in each case but locked only in one; an open descriptor without a lock does not
        // count as a holder.
        FileDescriptor foreign(::open(root.path().c_str(), O_RDONLY | O_DIRECTORY));
        if (c.other == Other::running || c.other == Other::ended) running = SaveFolderLock::take(root.path(), {});
        // Giving up the lock stands for the other process having ended, after which the folder
        // counts as free again.
        if (c.other == Other::ended) running.reset();
        if (c.other == Other::sweepingForever) {
            // The lock lasts until the end of this round, so take has to give up and report
            // EWOULDBLOCK instead of waiting.
            ASSERT_EQ(::flock(foreign.get(), LOCK_EX), 0);
        }

        bool swept = false;
        int failure = 0;
        // The sweep runs inside take, so its effect can be checked as soon as the call returns.
        // The result is kept in a variable because the folder is held only as long as it lives.
        const auto lock = SaveFolderLock::take(root.path(), [&] { swept = true; }, &failure);
        EXPECT_EQ(lock.has_value(), c.standing.has_value());
        if (lock && c.standing) {
            EXPECT_EQ(lock->standing(), *c.standing);
        }
        EXPECT_EQ(swept, c.swept);
        EXPECT_EQ(failure, c.failure);
    }
}

TEST(SaveFolderLock, MissingFolderIsNotCreatedAndSaysSo)
{
    TempFolder root;
    int failure = 0;
    // The callback fails the test if it is called, which shows that no sweep is tried on a folder
    // that could not be opened.
    EXPECT_FALSE(SaveFolderLock::take(root / "nowhere", [] { FAIL(); }, &failure));
    EXPECT_EQ(failure, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(root / "nowhere"));
    root.write("file", "x");
    EXPECT_FALSE(SaveFolderLock::take(root / "file", [] { FAIL(); }, &failure));
    EXPECT_EQ(failure, ENOTDIR);
}

TEST(SaveFolderLock, LaunchLeavesTheTemporaryFilesOfAnotherRunningShell)
{
    for (const bool otherRunning : {false, true}) {
        AppDelegateFixture f;
        const std::string dir = f.folder.path() + "/saves";
        f.folder.write("saves/.save.json.a1B2c3", "in flight");
        std::optional<SaveFolderLock> other;
        // Taken before the launch, so the starting shell finds the folder in use and must leave
        // the unfinished file in place.
        if (otherRunning) other = SaveFolderLock::take(dir, {});
        afterLaunch(f, [] {});
        EXPECT_EQ(std::filesystem::exists(dir + "/.save.json.a1B2c3"), otherRunning);
        // This one holds the folder now: a later start never sweeps under it.
        EXPECT_EQ(SaveFolderLock::take(dir, [] { FAIL(); })->standing(), Standing::shared);
    }
}

TEST(SaveFolderLock, FirstSaveInANewFolderHoldsIt)
{
    AppDelegateFixture f;
    // Nothing was put in the save folder beforehand, so there may be no folder to hold at launch.
    // The lock must then be taken when the first save is stored.
    afterLaunch(f, [&] { f.post(message({{"cmd", "save"}, {"json", "{\"n\":1}"}})); });
    EXPECT_EQ(TempFolder::contents(f.savePath("save.json")), "{\"n\":1}");
    EXPECT_EQ(SaveFolderLock::take(f.folder.path() + "/saves", [] { FAIL(); })->standing(), Standing::shared);
}

} // namespace
