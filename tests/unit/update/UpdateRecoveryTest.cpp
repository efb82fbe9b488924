/*
 * Drives the work a start does when it finds what an update left behind, with swaps stopped at
 * different points. The fixture stages a new copy beside the installed one and can take the swap
 * to a given step; a case then moves folders or writes saves to mimic the kill, and recover
 * finishes the swap, undoes it or leaves it. The checks look at the version in place, the saves
 * and the names left beside the bundle. Further tests cover a swap still running, journals and
 * folders of another user, and a start from the copy aside. Changing owners and user ids needs
 * root.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "main/update/UpdateRecovery.h"
#include "main/update/UpdateSessionLock.h"
#include "main/update/UpdateSweep.h"
#include "tests/unit/update/UpdateSwapFixture.h"

namespace {
using namespace updatefixtures;
namespace fs = std::filesystem;
using Step = UpdateJournal::Step;
using Outcome = UpdateRecovery::Outcome;

std::vector<std::string> saveFiles(const std::string& saves) { return TempFolder::names(saves); }
const std::vector<std::string> bothSaves{"save.json", "save.json.bak"};
const std::vector<std::string> savesWithCopies{"save.json", "save.json.bak", "save.json.bak.from-1.0.0",
                                               "save.json.from-1.0.0"};

// What a start finds after a kill or a power cut at each point of the swap.
TEST_F(UpdateSwapTest, AStartFinishesOrUndoesAnInterruptedSwap)
{
    const struct {
        const char* name;
        // An ASSERT that fails inside one of these lambdas leaves just the lambda, so the case
        // still runs on to its checks.
        std::function<void(UpdateSwapTest&)> arrange;
        Outcome outcome;
        std::string version;
        std::string save;
        std::vector<std::string> saveFiles = bothSaves;
    } cases[] = {
        {"staged, not yet exchanged", [](UpdateSwapTest&) {}, Outcome::nothing, "1.0.0", "old"},
        {"exchanged, trial not begun",
         [](UpdateSwapTest& t) { ASSERT_FALSE(UpdateSwap::exchange(t.journal)); }, Outcome::undone, "1.0.0", "old"},
        {"on trial, not ready",
         [](UpdateSwapTest& t) {
             t.swapTo(Step::trial);
             // Undoing a trial puts the saves back as well, so this text must be gone afterwards
             // and no .from copy may stay.
             TempFolder::put(t.saves + "/save.json", "written on trial");
         },
         Outcome::undone, "1.0.0", "old"},
        // The rollback put the old copy back and was killed before the saves:
        // decided by the step, they still go back.
        {"on trial, the old copy back, killed before its saves",
         [](UpdateSwapTest& t) {
             t.swapTo(Step::trial);
             TempFolder::put(t.saves + "/save.json", "written on trial");
             // The old copy is back before recover runs, so there are no folders left to trade and
             // the outcome is nothing, though the save still changes back to old.
             ASSERT_FALSE(UpdateSwap::undo(t.journal));
         },
         Outcome::nothing, "1.0.0", "old"},
        {"on trial, confirmed just before the kill",
         [](UpdateSwapTest& t) {
             t.swapTo(Step::trial);
             // The journal still says trial. The marker is what turns the outcome from undone to
             // committed, and the played save is then kept.
             TempFolder::put(t.marker, "12345");
             TempFolder::put(t.saves + "/save.json", "played");
         },
         Outcome::committed, "2.0.0", "played"},
        {"ready, old copy still kept",
         [](UpdateSwapTest& t) {
             t.swapTo(Step::ready);
             TempFolder::put(t.saves + "/save.json", "played");
         },
         Outcome::committed, "2.0.0", "played"},
        // A crash soon after ready, rolled back up to the saves: the newer save
        // stays with the old one beside it, as the swap leaves them.
        {"ready, the old copy back after a crash",
         [](UpdateSwapTest& t) {
             t.swapTo(Step::ready);
             TempFolder::put(t.saves + "/save.json", "played");
             // The same undo as on trial above, but with the journal at ready: the save stays
             // played and the old one is kept under a .from name.
             ASSERT_FALSE(UpdateSwap::undo(t.journal));
         },
         Outcome::nothing, "1.0.0", "played", savesWithCopies},
        {"no exchange on this disk: stopped with the bundle moved aside",
         [](UpdateSwapTest& t) { fs::rename(t.current, t.journal.asidePath()); }, Outcome::undone, "1.0.0", "old"},
        {"no exchange on this disk: stopped with the new copy in place",
         [](UpdateSwapTest& t) {
             // Two renames do the work of a one-step exchange. After both, the old copy lies at
             // the aside path, the new one at the bundle's, and nothing at stagedApp. No trial has
             // begun, so recover goes back to 1.0.0.
             fs::rename(t.current, t.journal.asidePath());
             fs::rename(t.journal.stagedApp, t.current);
         },
         Outcome::undone, "1.0.0", "old"},
        {"no exchange on this disk: a rollback stopped with the new copy aside",
         [](UpdateSwapTest& t) {
             t.swapTo(Step::trial);
             TempFolder::put(t.saves + "/save.json", "written on trial");
             // Here the aside path holds the new copy and stagedApp the old one, while in the case
             // before the old copy was aside. The place alone does not tell the copies apart.
             fs::rename(t.current, t.journal.asidePath());
         },
         Outcome::undone, "1.0.0", "old"},
        // Put there since, by a fresh install say: it and the saves stay as they are.
        {"ready, the bundle replaced by another copy",
         [](UpdateSwapTest& t) {
             t.swapTo(Step::ready);
             // The bundle has to become a new folder. It is then neither of the two copies the
             // journal describes, so recover trades nothing; writing 9.9.9 into the existing
             // folder would leave it the copy the journal knows.
             UpdatePrepare::removeTree(t.current);
             makeBundle(t.folder, "it's my games/Korrowan.app", "9.9.9");
             TempFolder::put(t.saves + "/save.json", "played");
         },
         Outcome::nothing, "9.9.9", "played", savesWithCopies},
        // The old copy removed by hand: the new one, complete, is better than none.
        {"on trial, the old copy removed by hand",
         [](UpdateSwapTest& t) {
             t.swapTo(Step::trial);
             TempFolder::put(t.saves + "/save.json", "written on trial");
             // After the exchange stagedApp holds the old copy, so this leaves the trial nothing
             // to go back to. The bundle keeps 2.0.0 and its save, with the old save beside it.
             UpdatePrepare::removeTree(t.journal.stagedApp);
         },
         Outcome::nothing, "2.0.0", "written on trial", savesWithCopies},
        {"no exchange on this disk: stopped with the bundle moved aside, and that removed",
         [](UpdateSwapTest& t) {
             fs::rename(t.current, t.journal.asidePath());
             // With the old copy gone, the staged 2.0.0 is the one complete copy left. recover
             // puts it at the bundle's path, which counts as undone even though the version is the
             // new one.
             UpdatePrepare::removeTree(t.journal.asidePath());
         },
         Outcome::undone, "2.0.0", "old"},
        {"an unreadable journal", [](UpdateSwapTest& t) { TempFolder::put(t.journalPath, "{\"step\":"); },
         Outcome::nothing, "1.0.0", "old"},
    };
    // The cases share one fixture, so the end of the loop puts back what the next one starts from:
    // the installed bundle, the old save and no .from copies.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stage("2.0.0", "");
        c.arrange(*this);
        EXPECT_EQ(UpdateRecovery::recover(current), c.outcome);
        EXPECT_EQ(TempFolder::contents(current + "/version"), c.version + "\n");
        EXPECT_TRUE(fs::exists(current + "/korrowan"));
        EXPECT_FALSE(fs::exists(current + "/" + UpdateCopyId::fileName));
        // Holds for the unreadable journal too: the journal and the staging folder go even when
        // recover cannot tell what happened.
        EXPECT_EQ(left(), std::vector<std::string>{"Korrowan.app"});
        EXPECT_EQ(TempFolder::contents(saves + "/save.json"), c.save);
        EXPECT_EQ(saveFiles(saves), c.saveFiles);
        reinstall();
        for (const auto& name : saveFiles(saves))
            if (name.find(".from-") != std::string::npos) fs::remove(saves + "/" + name);
        TempFolder::put(saves + "/save.json", "old");
    }
}

// A remount (the same disk through another loop device after a power cut)
// keeps the copies but changes their device number: the ids inside them
// still tell them apart; an earlier release's journal, which has only device
// and inode, is read by the inode alone.
TEST_F(UpdateSwapTest, TheCopiesAreToldApartAfterARemount)
{
    // Flips bits above the lowest 40 and leaves those below, so the part that holds the inode
    // stays while the device part changes.
    constexpr std::uint64_t otherDevice = std::uint64_t{0x702} << 40;
    const struct {
        const char* name;
        bool earlierRelease;
        Step step;
        Outcome outcome;
        std::string version;
        std::string save;
    } cases[] = {
        {"ready", false, Step::ready, Outcome::committed, "2.0.0", "played"},
        {"on trial", false, Step::trial, Outcome::undone, "1.0.0", "old"},
        {"an earlier release's journal, ready", true, Step::ready, Outcome::committed, "2.0.0", "played"},
        {"an earlier release's journal, on trial", true, Step::trial, Outcome::undone, "1.0.0", "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stage("2.0.0", "");
        swapTo(c.step);
        TempFolder::put(saves + "/save.json", "played");
        // What the journal says about the copies no longer matches their device.
        journal.oldIdentity ^= otherDevice;
        journal.newIdentity ^= otherDevice;
        if (c.earlierRelease) {
            journal.oldCopy.clear();
            journal.newCopy.clear();
        }
        // recover gets just the bundle's path and reads the journal from disk, so the altered
        // fields have to be stored first.
        ASSERT_FALSE(journal.store(journalPath));
        EXPECT_EQ(UpdateRecovery::recover(current), c.outcome);
        EXPECT_EQ(TempFolder::contents(current + "/version"), c.version + "\n");
        EXPECT_EQ(TempFolder::contents(saves + "/save.json"), c.save);
        EXPECT_EQ(saveFiles(saves), bothSaves);
        EXPECT_EQ(left(), std::vector<std::string>{"Korrowan.app"});
        reinstall();
        TempFolder::put(saves + "/save.json", "old");
    }
}

TEST_F(UpdateSwapTest, ASwapStillRunningIsLeftAloneOrWaitedFor)
{
    // The shell it replaces still quitting: about to trade the folders.
    stage("2.0.0", "");
    // A child that sleeps until killed plays the shell, and its living process id in the journal
    // is what makes recover answer pending. _exit keeps the child from running on into the rest of
    // the tests.
    const pid_t shell = ::fork();
    if (shell == 0) {
        ::pause();
        ::_exit(0);
    }
    journal.shellPid = shell;
    ASSERT_FALSE(journal.store(journalPath));
    EXPECT_EQ(UpdateRecovery::recover(current), Outcome::pending);
    EXPECT_FALSE(UpdateRecovery::awaitSwap(current, 0.5));
    // The swap trades the folders once the shell is gone; the waiting start then goes on.
    const pid_t swap = startSwap();
    // Waits up to 250 * 20 ms = 5 s for the swap script to show up, so that it is running before
    // the shell it waits for is killed.
    for (int i = 0; i < 250 && !UpdateSweep::scriptRunning(journalPath); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(shell, SIGKILL);
    ::waitpid(shell, nullptr, 0);
    // The shell was reaped just before. A killed child that has not been waited for keeps its
    // process id as a zombie, and a check by id would go on finding it.
    EXPECT_TRUE(UpdateRecovery::awaitSwap(current, 20));
    EXPECT_EQ(TempFolder::contents(current + "/version"), "2.0.0\n");
    ::waitpid(swap, nullptr, 0);

    // On trial, its swap still running: left to it.
    reinstall();
    stage("2.0.0", "");
    swapTo(Step::trial);
    // A plain sh plays the running swap: it gets the journal's path as an argument, by which
    // scriptRunning can find it. The : after sleep keeps sh from replacing itself with sleep,
    // which would lose that argument.
    const pid_t running = ::fork();
    if (running == 0) {
        ::execl("/bin/sh", "sh", "-c", "sleep 30; :", journalPath.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto during = treeSnapshot(apps);
    for (int i = 0; i < 100 && !UpdateSweep::scriptRunning(journalPath); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(UpdateRecovery::recover(current), Outcome::leftAlone);
    EXPECT_EQ(treeSnapshot(apps), during);
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
}

// Another user of the machine, with the bundle in a folder both may write
// (a sticky shared folder), plants journals beside it. The start, as the
// player, moves, removes and runs nothing of theirs nor anything outside the
// bundle, and never starts itself again from such a journal.
TEST(UpdatePlantedJournal, NothingOutsideTheBundleIsEverTouched)
{
    // Bare numbers are enough as owners; no accounts with these ids have to exist.
    constexpr uid_t player = 4201, other = 4202;
    TempFolder folder;
    ::chmod(folder.path().c_str(), 0755);
    const std::string apps = folder.makeFolder("shared");
    ::chmod(apps.c_str(), 01777);
    const std::string home = folder.makeFolder("home");
    folder.write("home/notes.txt", "mine");
    folder.write("home/.config/Korrowan/settings.ini", "[Preferences]\n");
    const std::string bundle = makeBundle(folder, "shared/Korrowan.app", "1.0.0");
    const std::string ran = folder / "ran";
    // The other user's own copy, whose executable says so if it ever runs.
    const std::string theirs = folder.makeFolder("theirs/.Korrowan.app.update-1-" + TempName::uuid());
    makeBundle(folder, fs::relative(theirs, folder.path()).string() + "/Korrowan.app", "6.6.6");
    TempFolder::put(theirs + "/Korrowan.app/korrowan", "#!/bin/sh\ntouch " + shellQuoted(ran) + "\n");
    ::chmod(theirs.c_str(), 0700);
    const std::string journalPath = UpdateJournal::pathFor(bundle);

    // Builds a journal that reads like a true one: on trial, its shell gone, the old copy aside
    // and the new one in the bundle. If recover believed it, it would trade the named folder into
    // the bundle's place and put saves back into the home folder.
    auto journalNaming = [&](const std::string& staged) {
        UpdateJournal j;
        j.step = UpdateJournal::Step::trial;
        j.version = "9.9.9";
        j.oldVersion = "1.0.0";
        j.currentApp = bundle;
        j.stagedApp = staged;
        j.saveFolder = home;
        j.shellPid = endedPid();
        j.oldIdentity = folderIdentity(staged); // "the old copy is aside": trade it back
        j.newIdentity = folderIdentity(bundle);
        return j.text();
    };
    const std::string theirStaging = apps + "/.Korrowan.app.update-1-" + TempName::uuid();
    const struct {
        const char* name;
        std::function<void()> plant;
        uid_t journalOwner;
        bool journalStays;
    } cases[] = {
        {"naming the player's home folder", [&] { TempFolder::put(journalPath, journalNaming(home + "/x.app")); },
         other, true},
        {"naming the other user's bundle in a folder of the update's name",
         [&] {
             // The folder moves first, since journalNaming takes the identity of the folder at its
             // new path.
             fs::rename(theirs, theirStaging);
             TempFolder::put(journalPath, journalNaming(theirStaging + "/Korrowan.app"));
         },
         other, true},
        {"naming the other user's bundle, in a journal the player owns",
         [&] {
             // The journal is the player's and gets removed, yet the folder it names belongs to
             // the other user, so nothing is traded.
             fs::rename(theirs, theirStaging);
             TempFolder::put(journalPath, journalNaming(theirStaging + "/Korrowan.app"));
         },
         player, false},
        {"a link to a journal of the player's",
         [&] {
             // The link belongs to the other user while the journal behind it is the player's.
             // Ownership has to be judged by the link itself, as its target would pass.
             TempFolder::put(home + "/journal", journalNaming(home + "/x.app"));
             ::lchown((home + "/journal").c_str(), player, player);
             fs::create_symlink(home + "/journal", journalPath);
         },
         other, true},
        {"a journal of the player's that others may write",
         [&] {
             // Being the player's is not enough: with mode 0666 somebody else may have written the
             // text, so the journal is not followed and stays.
             TempFolder::put(journalPath, journalNaming(home + "/x.app"));
             ::chmod(journalPath.c_str(), 0666);
         },
         player, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Planting creates and moves files as the test's own user, so the owners are set
        // afterwards. lchown gives a planted link its owner without touching the file behind it.
        c.plant();
        ::lchown(journalPath.c_str(), c.journalOwner, c.journalOwner);
        sh("chown -R " + std::to_string(player) + " " + shellQuoted(home) + " " + shellQuoted(bundle));
        // The * is outside the quotes for sh to expand. In cases where no folder matches, chown
        // fails and || true lets that pass.
        sh("chown -R " + std::to_string(other) + " " + shellQuoted(folder / "theirs") + " " +
           shellQuoted(apps) + "/.Korrowan.app.update-* 2>/dev/null || true");
        const auto homeBefore = treeSnapshot(home);
        const auto bundleBefore = treeSnapshot(bundle);
        const auto theirsBefore = treeSnapshot(fs::exists(theirStaging) ? theirStaging : theirs);
        const pid_t start = ::fork();
        if (start == 0) {
            // The group has to go first, because a process that has given up root may no longer
            // change it freely. Setting the real, effective and saved ids leaves no way back, and
            // an exit with 99 fails the check of the outcome below.
            if (::setresgid(player, player, player) != 0 || ::setresuid(player, player, player) != 0) ::_exit(99);
            ::_exit(static_cast<int>(UpdateRecovery::recover(bundle)));
        }
        int status = 0;
        ::waitpid(start, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        // Never "undone": that would start the bundle's executable again.
        EXPECT_EQ(static_cast<Outcome>(WEXITSTATUS(status)), Outcome::nothing);
        EXPECT_EQ(treeSnapshot(home), homeBefore);
        EXPECT_EQ(treeSnapshot(bundle), bundleBefore);
        EXPECT_EQ(treeSnapshot(fs::exists(theirStaging) ? theirStaging : theirs), theirsBefore);
        EXPECT_FALSE(fs::exists(ran));
        struct stat info{};
        // lstat looks at the link itself, where exists would follow it to the journal in the home
        // folder.
        EXPECT_EQ(::lstat(journalPath.c_str(), &info) == 0, c.journalStays);
        fs::remove(journalPath);
        fs::remove(home + "/journal");
        if (fs::exists(theirStaging)) fs::rename(theirStaging, theirs);
    }
}

// What an earlier update left beside the bundle goes; what only has its name
// (a player's own backup, another user's folder, a link) stays.
TEST_F(UpdateSwapTest, TheSweepRemovesOnlyWhatAnUpdateLeft)
{
    const std::string key = "untrusted comment: key\nRWQ\n";
    TempFolder::put(current + "/update-key.pub", key);
    const std::string old = current + ".old";
    // Moved aside, and the bundle moved in, by one swap of an earlier release.
    auto earlierCopy = [&](const std::string& version) {
        // The copy gets the same key as the bundle, and the chmod makes the bundle's change time
        // the later one, as after a real swap. The version counts too: a copy of 0.9.0 goes, while
        // one of the running 1.0.0 stays.
        makeBundle(folder, "it's my games/Korrowan.app.old", version);
        TempFolder::put(old + "/update-key.pub", key);
        ::chmod(current.c_str(), 0755);
    };
    auto staging = [&](long pid) {
        const std::string path = UpdatePrepare::stagingFolder(current, pid, TempName::uuid());
        EXPECT_FALSE(UpdatePrepare::makeOwnFolder(path));
        return fs::path(path).filename().string();
    };
    using Names = std::vector<std::string>;
    const struct {
        const char* name;
        std::function<Names()> leave; // what must stay beside the bundle
    } cases[] = {
        {"an earlier release's old copy", [&] { earlierCopy("0.9.0"); return Names{}; }},
        {"a player's backup of the version that runs", [&] { earlierCopy("1.0.0"); return Names{"Korrowan.app.old"}; }},
        {"a player's backup made after the bundle",
         [&] {
             earlierCopy("0.9.0");
             // The pause separates the two change times, so the copy now counts as newer than the
             // bundle and cannot have been moved aside by the swap that brought the bundle in.
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
             ::chmod(old.c_str(), 0755);
             return Names{"Korrowan.app.old"};
         }},
        {"a copy of another maker's",
         [&] {
             earlierCopy("0.9.0");
             TempFolder::put(old + "/update-key.pub", "other");
             return Names{"Korrowan.app.old"};
         }},
        {"a folder without the application",
         [&] {
             earlierCopy("0.9.0");
             // Removing a file changes the folder's own times, so the bundle is touched again
             // afterwards. Otherwise the copy would look newer and stay for that reason instead.
             fs::remove(old + "/korrowan");
             ::chmod(current.c_str(), 0755);
             return Names{"Korrowan.app.old"};
         }},
        {"another user's old copy",
         [&] {
             earlierCopy("0.9.0");
             sh("chown -R 4202 " + shellQuoted(old));
             ::chmod(current.c_str(), 0755);
             return Names{"Korrowan.app.old"};
         }},
        {"a link named like the old copy",
         [&] {
             // Following the link would empty the folder elsewhere, whose file is checked below.
             fs::create_symlink(folder.makeFolder("elsewhere"), old);
             return Names{"Korrowan.app.old"};
         }},
        {"an earlier release's staging folder",
         [&] {
             EXPECT_FALSE(UpdatePrepare::makeOwnFolder(apps + "/.Korrowan.app.update"));
             // An application inside a folder made by makeOwnFolder marks this one as an update's;
             // the next case has just the name.
             folder.write("it's my games/.Korrowan.app.update/Korrowan.app/version", "2.0.0\n");
             return Names{};
         }},
        {"a player's folder of that name",
         [&] {
             folder.makeFolder("it's my games/.Korrowan.app.update");
             return Names{".Korrowan.app.update"};
         }},
        {"the marker and pause files",
         [&] {
             TempFolder::put(marker, "1");
             TempFolder::put(marker + ".paused", "1");
             return Names{};
         }},
        {"another user's marker",
         [&] {
             TempFolder::put(marker, "1");
             ::chown(marker.c_str(), 4202, 4202);
             return Names{".Korrowan.app.ready"};
         }},
        {"a dead install's staging folder", [&] { staging(endedPid()); return Names{}; }},
        {"a living install's staging folder", [&] { return Names{staging(::getpid())}; }},
        {"a dead install's staging folder of another user",
         [&] {
             const std::string name = staging(endedPid());
             ::chown((apps + "/" + name).c_str(), 4202, 4202);
             return Names{name};
         }},
        {"a dead install's folder others may open",
         [&] {
             // An update's folder is open to its owner alone, so mode 0755 speaks against it
             // although the process has ended.
             const std::string name = staging(endedPid());
             ::chmod((apps + "/" + name).c_str(), 0755);
             return Names{name};
         }},
        {"a link named like a staging folder",
         [&] {
             const std::string name = fs::path(UpdatePrepare::stagingFolder(current, endedPid(), TempName::uuid()))
                                          .filename()
                                          .string();
             fs::create_symlink(folder.makeFolder("elsewhere"), apps + "/" + name);
             return Names{name};
         }},
        {"the id of an ended swap inside the bundle",
         [&] {
             UpdateCopyId::write(current, TempName::uuid());
             return Names{};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Names expected = c.leave();
        folder.write("elsewhere/kept", "kept");
        // No swap is in progress here, so the outcome is nothing, while the sweep still takes
        // place.
        EXPECT_EQ(UpdateRecovery::recover(current), Outcome::nothing);
        expected.push_back("Korrowan.app");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left(), expected);
        EXPECT_FALSE(fs::exists(current + "/" + UpdateCopyId::fileName));
        EXPECT_EQ(TempFolder::contents(folder / "elsewhere/kept"), "kept");
        for (const auto& name : left())
            if (name != "Korrowan.app") UpdatePrepare::removeTree(apps + "/" + name);
        UpdatePrepare::removeTree(folder / "elsewhere");
    }
}

// Where the file system cannot trade two folders in one step, a kill between
// two renames leaves nothing at the bundle's path; the desktop entry then
// starts the copy kept in the update's folder, which puts the old one back.
TEST_F(UpdateSwapTest, AStartFromTheCopyAsideFinishesTheRenames)
{
    stage("2.0.0", "");
    const std::string aside = journal.asidePath();
    // strandedBundle works back from the copy aside to the bundle's path, and gives it just when
    // nothing is there.
    EXPECT_FALSE(UpdateRecovery::strandedBundle(aside)); // the bundle is still there
    fs::rename(current, aside);
    EXPECT_EQ(UpdateRecovery::strandedBundle(aside), current);
    // Not the update's "previous", or not in a folder of the update's own.
    EXPECT_FALSE(UpdateRecovery::strandedBundle(journal.stagedApp));
    EXPECT_FALSE(UpdateRecovery::strandedBundle(
        folder.makeFolder("other/.Korrowan.app.update-1-" + TempName::uuid() + "/previous")));
    ::chmod(journal.stagingFolder().c_str(), 0755);
    // The same path was accepted above; with the staging folder at 0755 it no longer passes as the
    // update's own.
    EXPECT_FALSE(UpdateRecovery::strandedBundle(aside));
    ::chmod(journal.stagingFolder().c_str(), 0700);

    // Begins from the copy aside as the desktop entry would: the path it yields is handed to
    // recover, which puts the old copy back there.
    EXPECT_EQ(UpdateRecovery::recover(*UpdateRecovery::strandedBundle(aside)), Outcome::undone);
    EXPECT_EQ(TempFolder::contents(current + "/version"), "1.0.0\n");
    EXPECT_EQ(left(), std::vector<std::string>{"Korrowan.app"});
    EXPECT_EQ(TempFolder::contents(saves + "/save.json"), "old");
}

} // namespace
