// The save on disk survives a writer that dies at any moment or whose write
// fails part-way.
#include "main/app/EntryPoint.h"
#include "main/save/SaveStore.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/double/TempFolder.h"

extern char** environ;

namespace {

std::string outcome(const std::optional<SaveFailure>& failure) { return failure ? describe(*failure) : "ok"; }

const std::string smallSave = R"({"kind":"small","level":7,"pos":[1.5,-2,3e2]})";

// About 1 MiB, shaped like a game's save with long texts (few tokens keep the
// writer's start-up cheap).
std::string largeSave()
{
    const std::string note(400, 'n');
    std::string out = R"({"kind":"large","items":[)";
    for (int i = 0; out.size() < 1024 * 1024; ++i) {
        if (i > 0) out += ',';
        out += R"({"id":)" + std::to_string(i) + R"(,"note":")" + note + R"(","pos":[12.5,-3.25,7]})";
    }
    return out + "]}";
}

std::string describeSize(const std::optional<std::string>& text)
{
    return text ? std::to_string(text->size()) + " bytes" : std::string("nothing");
}

TEST(SaveStoreCrashTest, WriterKilledAtAnyMomentLeavesAWholeSave)
{
    TempFolder root;
    const SaveStore store{root / "saves"};
    const std::string saves[] = {smallSave, largeSave()};
    const auto isWritten = [&](const std::optional<std::string>& text) {
        return text == saves[0] || text == saves[1];
    };
    TempFolder::put(root / "small.json", saves[0]);
    TempFolder::put(root / "large.json", saves[1]);
    ASSERT_EQ(outcome(store.write(saves[0])), "ok");

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // A small and a large write take some 10 to 20 ms: the kills land anywhere in them.
    std::uniform_int_distribution<int> delayMicroseconds(0, 20'000);

    std::string writer = VESK_TOOL_save_writer, dir = store.dir, small = root / "small.json",
                large = root / "large.json";
    char* argv[] = {writer.data(), dir.data(), small.data(), large.data(), nullptr};
    int killedMidWrite = 0;
    for (int round = 0; round < 200; ++round) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        pid_t pid = 0;
        const int spawned = ::posix_spawn(&pid, writer.c_str(), &actions, nullptr, argv, environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        ASSERT_EQ(spawned, 0);

        // Wait until this writer has written both saves, then kill it somewhere later.
        char line[8];
        const bool started = ::read(pipeFds[0], line, sizeof line) > 0;
        ::close(pipeFds[0]);
        if (started) std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(started && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped by itself";

        const auto current = TempFolder::contents(store.dir + "/save.json");
        ASSERT_TRUE(isWritten(current)) << "round " << round << ": save.json holds " << describeSize(current);
        const auto backup = TempFolder::contents(store.dir + "/save.json.bak");
        // Both saves were written before the kill, so a backup existed and must still.
        ASSERT_TRUE(isWritten(backup)) << "round " << round << ": backup holds " << describeSize(backup);
        ASSERT_EQ(store.read(), current);

        // A killed write leaves its temporary file; clear it so the rounds do not fill the disk.
        for (const auto& name : TempFolder::names(store.dir)) {
            if (name.rfind(".save.json", 0) != 0) continue;
            ++killedMidWrite;
            std::filesystem::remove(store.dir + "/" + name);
        }
    }
    RecordProperty("killedMidWrite", killedMidWrite);
}

TEST(SaveStoreCrashTest, WriteCutShortIsReportedAndKeepsTheSave)
{
    TempFolder root;
    const SaveStore store{root.path()};
    ASSERT_EQ(outcome(store.write(smallSave)), "ok");
    const std::string large = largeSave();

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Writes beyond 64 KiB fail with EFBIG instead of killing the process.
        ::close(pipeFds[0]);
        const rlimit limit{64 * 1024, 64 * 1024};
        EntryPoint::ignoreFileSizeSignal();
        const std::string text = ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? outcome(store.write(large)) : "setrlimit";
        const bool sent = ::write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string reported;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) reported.append(buffer, std::size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(reported, "Could not write \u201c" + root / "save.json" + "\u201d: File too large");
    EXPECT_EQ(TempFolder::contents(root / "save.json"), smallSave);
    EXPECT_EQ(TempFolder::names(root.path()), (std::vector<std::string>{"save.json", "save.json.bak"}));
    EXPECT_EQ(store.read(), smallSave);
}

} // namespace
