#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "main/update/UpdateRecovery.h"
#include "main/update/UpdateSessionLock.h"
#include "tests/unit/update/UpdateSwapFixture.h"

namespace {
using namespace updatefixtures;
namespace fs = std::filesystem;
using Step = UpdateJournal::Step;

const UpdateTrial::Timing fast{1, 0.5, 0.05};

TEST_F(UpdateSwapTest, ANewVersionThatConfirmsIsKeptOnceItHasRunAWhile)
{
    stage("2.0.0", "printf %s $$ >\"$VESK_UPDATE_CONFIRM\"; sleep 2");
    const auto newTree = released(journal.stagedApp);
    EXPECT_EQ(finish(), 0);
    expectStarted("2.0.0 on trial\n");
    // As released: the id that told the copies apart is gone with the swap.
    EXPECT_EQ(treeSnapshot(current), newTree);
    EXPECT_EQ(left(), std::vector<std::string>{"Korrowan.app"});
    EXPECT_EQ(TempFolder::names(saves), (std::vector<std::string>{"save.json", "save.json.bak"}));
}

TEST_F(UpdateSwapTest, AVersionThatFailsItsTrialIsRolledBackWithANote)
{
    const struct {
        const char* name;
        std::string then;
        std::string reason;
        std::string save;         // save.json after the rollback
        std::vector<std::string> saveFiles;
    } cases[] = {
        {"exits with an error", "echo new >" + shellQuoted(saves + "/save.json") + "; exit 3",
         "it exited before it was ready (status 3)", "old", {"save.json", "save.json.bak"}},
        {"crashes", "kill -SEGV $$", "it crashed before it was ready (signal 11)", "old",
         {"save.json", "save.json.bak"}},
        {"never ready", "exec sleep 100", "it was not ready within 1 s", "old", {"save.json", "save.json.bak"}},
        {"confirms with another process id", "echo 1 >\"$VESK_UPDATE_CONFIRM\"; exec sleep 100",
         "it was not ready within 1 s", "old", {"save.json", "save.json.bak"}},
        // Played after "ready": the newer save stays, the old one beside it under its version's name.
        {"crashes soon after ready",
         "printf %s $$ >\"$VESK_UPDATE_CONFIRM\"; echo new >" + shellQuoted(saves + "/save.json") +
             "; kill -SEGV $$",
         "it crashed soon after it was ready (signal 11)", "new\n",
         {"save.json", "save.json.bak", "save.json.bak.from-1.0.0", "save.json.from-1.0.0"}},
    };
    const auto oldTree = treeSnapshot(current);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(started);
        stage("2.0.0", c.then);
        finish();
        expectStarted("2.0.0 on trial\n1.0.0\n");
        EXPECT_EQ(treeSnapshot(current), oldTree);
        EXPECT_EQ(left(), (std::vector<std::string>{"Korrowan.app", "Korrowan.app.rollback"}));
        EXPECT_EQ(TempFolder::contents(current + ".rollback"), c.reason + "\n2.0.0\n");
        EXPECT_EQ(TempFolder::contents(saves + "/save.json"), c.save);
        EXPECT_EQ(TempFolder::names(saves), c.saveFiles);
        fs::remove(current + ".rollback");
        TempFolder::put(saves + "/save.json", "old");
        for (const auto& name : TempFolder::names(saves))
            if (name.find(".from-") != std::string::npos) fs::remove(saves + "/" + name);
    }
}

// A player who closes the window while the new version loads, or a start that
// hands over to a running copy, has not shown it broken.
TEST_F(UpdateSwapTest, ACleanExitBeforeReadyKeepsTheNewVersion)
{
    stage("2.0.0", "exit 0");
    EXPECT_EQ(finish(), 0);
    expectStarted("2.0.0 on trial\n");
    EXPECT_EQ(TempFolder::contents(current + "/version"), "2.0.0\n");
    EXPECT_EQ(left(), std::vector<std::string>{"Korrowan.app"});
}

TEST_F(UpdateSwapTest, TheClockWaitsWhileTheWindowCannotDraw)
{
    stage("2.0.0", "printf %s $$ >\"$VESK_UPDATE_CONFIRM.paused\"; sleep 2; rm \"$VESK_UPDATE_CONFIRM.paused\"; "
                   "printf %s $$ >\"$VESK_UPDATE_CONFIRM\"; sleep 2");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(TempFolder::contents(current + "/version"), "2.0.0\n");
    EXPECT_EQ(left(), std::vector<std::string>{"Korrowan.app"});
}

TEST_F(UpdateSwapTest, AStagedCopyGoneBeforeTheSwapLeavesTheOldVersionRunning)
{
    stage("2.0.0", "");
    UpdatePrepare::removeTree(journal.stagedApp);
    EXPECT_EQ(finish(), 1);
    expectStarted("1.0.0\n");
    EXPECT_EQ(TempFolder::contents(current + "/version"), "1.0.0\n");
    EXPECT_EQ(left(), std::vector<std::string>{"Korrowan.app"});
    EXPECT_EQ(TempFolder::contents(saves + "/save.json"), "old");
}

// As the player, not root (root ignores folder modes): folders without write
// permission in a release, two updates in a row and a rollback.
TEST_F(UpdateSwapTest, ReadOnlyFoldersNeverStrandAnOrdinaryUser)
{
    auto readOnlyFolder = [](const std::string& bundle) {
        fs::create_directories(bundle + "/Resources/locked/inner");
        TempFolder::put(bundle + "/Resources/locked/inner/file", "x");
        ::chmod((bundle + "/Resources/locked/inner").c_str(), 0555);
        ::chmod((bundle + "/Resources/locked").c_str(), 0555);
    };
    constexpr uid_t player = 65534;
    auto update = [&](const std::string& version, const std::string& then) {
        fs::remove(started);
        stage(version, then);
        readOnlyFolder(journal.stagedApp);
        sh("chown -R 65534:65534 " + shellQuoted(folder.path()));
        finish(fast, player);
    };
    readOnlyFolder(current);
    const std::string confirm = "printf %s $$ >\"$VESK_UPDATE_CONFIRM\"; sleep 1";

    update("2.0.0", confirm);
    expectStarted("2.0.0 on trial\n");
    EXPECT_EQ(left(), std::vector<std::string>{"Korrowan.app"});

    update("3.0.0", confirm);
    expectStarted("3.0.0 on trial\n");
    EXPECT_EQ(TempFolder::contents(current + "/version"), "3.0.0\n");
    EXPECT_EQ(left(), std::vector<std::string>{"Korrowan.app"});

    update("4.0.0", "exit 3");
    expectStarted("4.0.0 on trial\n3.0.0\n");
    EXPECT_EQ(TempFolder::contents(current + "/version"), "3.0.0\n");
    EXPECT_TRUE(fs::exists(current + "/korrowan"));
    EXPECT_EQ(left(), (std::vector<std::string>{"Korrowan.app", "Korrowan.app.rollback"}));
}

// The staged tree reaches the disk before the bundle's path points at it.
TEST_F(UpdateSwapTest, TheStagedCopyIsFlushedBeforeTheExchange)
{
    stage("2.0.0", "exit 0");
    // The shell the swap waits for, ended once strace watches the swap.
    const pid_t shell = ::fork();
    if (shell == 0) {
        ::pause();
        ::_exit(0);
    }
    journal.shellPid = shell;
    ASSERT_FALSE(journal.store(journalPath));
    const pid_t swap = ::fork();
    if (swap == 0) ::_exit(UpdateTrial::run(journalPath, fast));
    const std::string trace = folder / "trace";
    const pid_t tracer = ::fork();
    if (tracer == 0) {
        ::execlp("strace", "strace", "-f", "-qq", "-e", "trace=fsync,fdatasync,syncfs,renameat2", "-o", trace.c_str(),
                 "-p", std::to_string(swap).c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto traced = [&] {
        const auto status = TempFolder::contents("/proc/" + std::to_string(swap) + "/status").value_or("");
        return status.find("TracerPid:\t0\n") == std::string::npos;
    };
    while (!traced() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(shell, SIGKILL);
    ::waitpid(shell, nullptr, 0);
    int status = 0;
    ::waitpid(swap, &status, 0);
    ::waitpid(tracer, nullptr, 0);
    EXPECT_EQ(TempFolder::contents(current + "/version"), "2.0.0\n");

    const std::string log = TempFolder::contents(trace).value_or("");
    const auto flush = log.find("syncfs(");
    const auto exchange = log.find("RENAME_EXCHANGE");
    ASSERT_NE(flush, std::string::npos) << log;
    ASSERT_NE(exchange, std::string::npos) << log;
    EXPECT_LT(flush, exchange) << log;
    // The folders that hold both copies are flushed after it.
    EXPECT_NE(log.find("fsync(", exchange), std::string::npos) << log;
}

// Killed at any moment, the swap and the version on trial leave a start that
// finds exactly one complete version and nothing else beside it.
TEST_F(UpdateSwapTest, AKillAtAnyPointLeavesOneCompleteVersion)
{
    const auto oldTree = treeSnapshot(current);
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> delay(0, 1000);
    const int runs = 32;
    int undone = 0, kept = 0, untouched = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // Confirms after a moment, so kills land before, around and after "ready".
        stage("2.0.0", "sleep 0.$(($$ % 8)); printf %s $$ >\"$VESK_UPDATE_CONFIRM\"; sleep 3");
        const auto newTree = released(journal.stagedApp);
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(UpdateTrial::run(journalPath, {1, 0.6, 0.02}));
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // The version on trial too, as a power cut would; one started a moment
        // before the kill is caught once it runs.
        for (int i = 0; i < 5; ++i) {
            sh("pkill -KILL -f " + shellQuoted(apps) + " || true");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }

        const auto outcome = UpdateRecovery::recover(current);
        const auto tree = treeSnapshot(current);
        EXPECT_TRUE(tree == oldTree || tree == newTree);
        EXPECT_EQ(left(), std::vector<std::string>{"Korrowan.app"});
        EXPECT_TRUE(TempFolder::contents(saves + "/save.json") == "old");
        if (outcome == UpdateRecovery::Outcome::undone) ++undone;
        else if (tree == newTree) ++kept;
        else ++untouched;
        if (tree != oldTree) reinstall();
    }
    std::printf("[ kills    ] %d runs: %d undone, %d kept the new version, %d before the swap\n", runs, undone, kept,
                untouched);
}

// A start that runs the old version while the swap waits (one that came
// before the journal, without a session bus to hand over to) keeps the
// swap from moving its copy until it has ended.
TEST_F(UpdateSwapTest, TheSwapWaitsUntilNoStartRunsFromTheBundle)
{
    stage("2.0.0", "printf %s $$ >\"$VESK_UPDATE_CONFIRM\"; sleep 1");
    auto running = UpdateSessionLock::share(current);
    ASSERT_EQ(running.state, UpdateSessionLock::Lock::held);
    EXPECT_EQ(UpdateSessionLock::exclusive(current).state, UpdateSessionLock::Lock::busy);
    const pid_t swap = startSwap();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(TempFolder::contents(current + "/version"), "1.0.0\n");
    EXPECT_EQ(UpdateJournal::load(journalPath)->step, Step::staged);
    EXPECT_FALSE(fs::exists(started));

    running = {};
    int status = 0;
    ::waitpid(swap, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expectStarted("2.0.0 on trial\n");
    EXPECT_EQ(TempFolder::contents(current + "/version"), "2.0.0\n");
    EXPECT_EQ(left(), std::vector<std::string>{"Korrowan.app"});
}

// One swap of a bundle at a time: a second journal never replaces the first,
// and a swap that ends removes its own journal only.
TEST_F(UpdateSwapTest, EachSwapKeepsToItsOwnJournal)
{
    stage("2.0.0", "");
    const UpdateJournal first = journal;
    UpdateJournal second = journal;
    second.version = "3.0.0";
    second.stagedApp = UpdatePrepare::stagingFolder(current, endedPid(), TempName::uuid()) + "/Korrowan.app";
    const auto refused = second.create(journalPath);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, EEXIST);
    EXPECT_EQ(UpdateJournal::load(journalPath)->version, "2.0.0");

    // Should another swap's journal be there all the same, the first leaves it.
    ASSERT_FALSE(second.store(journalPath));
    UpdateSwap::clear(first, journalPath);
    EXPECT_EQ(UpdateJournal::load(journalPath)->version, "3.0.0");
    UpdateSwap::clear(second, journalPath);
    EXPECT_FALSE(fs::exists(journalPath));
}

} // namespace
