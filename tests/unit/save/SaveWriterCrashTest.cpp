// A stream of saves written off the main thread, killed at any moment: both
// files hold whole saves the page posted, the backup never the newer one.
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "main/save/SaveStore.h"
#include "tests/double/TempFolder.h"
#include "tests/tools/SaveStream.h"

// POSIX leaves this declaration to the program; passing it on gives the child the test's
// environment.
extern char** environ;

namespace {

// The number of the stream's save `text` is, or 0 when it is none of them, whole.
int streamNumber(const std::optional<std::string>& text)
{
    // With position 0, rfind tests only the start of the text. The prefix has 5 characters, so the
    // number begins at index 5.
    if (!text || text->rfind(R"({"n":)", 0) != 0) return 0;
    const int n = std::atoi(text->c_str() + 5);
    // A file cut off after {"n":12 would still yield 12, so the whole text is compared with
    // streamSave(12).
    return n > 0 && *text == streamSave(n) ? n : 0;
}

TEST(SaveWriterCrashTest, AStreamKilledAtAnyMomentLeavesTwoWholeSavesInOrder)
{
    TempFolder root;
    const SaveStore store{root / "saves"};
    const unsigned seed = std::random_device{}();
    // A failure prints the seed, which reproduces the delays but not the scheduling of the
    // processes.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMicroseconds(0, 30'000);

    std::string tool = VESK_TOOL_save_stream, dir = store.dir;
    char* argv[] = {tool.data(), dir.data(), nullptr};
    int newerThanBackupByMore = 0;
    for (int round = 0; round < 100; ++round) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        pid_t pid = 0;
        const int spawned = ::posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        // Checked only after the cleanup, because a failed ASSERT returns from the test at once.
        ASSERT_EQ(spawned, 0);

        char line[8];
        // Blocks until the tool prints something; end of file means it ended without output. The
        // checks below need both files, so that output must not come before two saves are stored.
        const bool started = ::read(pipeFds[0], line, sizeof line) > 0;
        ::close(pipeFds[0]);
        if (started) std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        // Once the child is reaped it can write no more, so the files read below no longer change.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A tool that had already exited keeps its own exit status despite the kill, and is caught
        // here.
        ASSERT_TRUE(started && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the stream stopped by itself";

        const auto current = TempFolder::contents(store.dir + "/save.json");
        const auto backup = TempFolder::contents(store.dir + "/save.json.bak");
        const int newest = streamNumber(current), older = streamNumber(backup);
        // 0 stands for a missing file as well as for a damaged one.
        ASSERT_GT(newest, 0) << "round " << round << ": save.json holds " << (current ? current->size() : 0) << " bytes";
        ASSERT_GT(older, 0) << "round " << round << ": save.json.bak holds " << (backup ? backup->size() : 0)
                            << " bytes";
        // Equal numbers pass; only a backup newer than save.json fails.
        ASSERT_LE(older, newest) << "round " << round;
        ASSERT_EQ(store.read(), current);
        // Counts gaps such as 7 against 4. It is recorded and not asserted, since it depends on
        // where the kills land.
        if (newest - older > 1) ++newerThanBackupByMore;

        // Each round starts afresh, so its numbers are its own.
        std::filesystem::remove_all(store.dir);
    }
    RecordProperty("killedBetweenTheTwoFiles", newerThanBackupByMore);
}

} // namespace
