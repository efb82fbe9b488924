// Saves written off the main thread end exactly as written in place would: one
// outcome each, the newest in "save.json", the one posted before it in the
// backup, however the checks and writes interleave.
#include "main/save/SaveWriter.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "main/app/EntryPoint.h"
#include "tests/double/FakePlatform.h"
#include "tests/double/TempFolder.h"
#include "tests/double/ThreadedDispatch.h"

namespace {

const std::string invalidText = "save is not valid JSON (must be an object or array)";

std::string numbered(int n, std::size_t padding = 0)
{
    return R"({"n":)" + std::to_string(n) + R"(,"pad":")" + std::string(padding, 'x') + R"("})";
}

// The "n" of a whole save made by numbered() with `padding`; -1 for anything else.
int numberOf(const std::string& save, std::size_t padding)
{
    if (save.rfind(R"({"n":)", 0) != 0) return -1;
    const int n = std::atoi(save.c_str() + 5);
    return save == numbered(n, padding) ? n : -1;
}

// What each save's end said, in the order they came.
struct Ends {
    std::vector<std::string> lines;
    std::vector<std::string> stored; // what the page scripts were given

    std::shared_ptr<SaveWriter> writer(const SaveStore& store, platform::Dispatch& dispatch)
    {
        SaveWriter::Callbacks callbacks;
        callbacks.ended = [this](const SaveWriter::Outcome& o) {
            lines.push_back(o.failure ? describe(*o.failure) : "saved " + std::to_string(o.bytes));
        };
        callbacks.prepare = [](const std::string& save) { return "script for " + save; };
        callbacks.stored = [this](const std::string& prepared) { stored.push_back(prepared); };
        return std::make_shared<SaveWriter>(store, dispatch, std::move(callbacks));
    }
};

std::vector<std::string> savedLines(int from, int to)
{
    std::vector<std::string> out;
    for (int n = from; n <= to; ++n) out.push_back("saved " + std::to_string(numbered(n).size()));
    return out;
}

TEST(SaveWriter, ABurstKeepsTheNewestAndTheOnePostedBeforeItWithOneEndEach)
{
    // Held jobs: nothing is written until the end, so the burst is all coalesced.
    TempFolder root;
    const SaveStore store{root / "saves"};
    fake::Journal journal;
    fake::FakeDispatch dispatch(journal);
    Ends ends;
    const auto writer = ends.writer(store, dispatch);
    for (int n = 1; n <= 1000; ++n) writer->post(numbered(n), false);
    EXPECT_FALSE(writer->idle());
    writer->finish();
    EXPECT_TRUE(writer->idle());
    EXPECT_EQ(TempFolder::contents(store.dir + "/save.json"), numbered(1000));
    EXPECT_EQ(TempFolder::contents(store.dir + "/save.json.bak"), numbered(999));
    EXPECT_EQ(ends.lines, savedLines(1, 1000));
    EXPECT_EQ(ends.stored, (std::vector<std::string>{"script for " + numbered(1), "script for " + numbered(1000)}));
    // A check per save, and two writes: the first, and the two newest together.
    EXPECT_EQ(journal.startingWith("dispatch.background").size(), 1002u);
    dispatch.drain(); // the hand-backs of what finish() took: nothing happens twice
    EXPECT_EQ(ends.lines.size(), 1000u);
}

TEST(SaveWriter, ABurstOnRealThreadsEndsTheSameWay)
{
    for (const std::size_t padding : {std::size_t{0}, std::size_t{64 * 1024}}) {
        SCOPED_TRACE(padding);
        TempFolder root;
        const SaveStore store{root.path()};
        fake::ThreadedDispatch dispatch;
        Ends ends;
        const auto writer = ends.writer(store, dispatch);
        for (int n = 1; n <= 1000; ++n) {
            writer->post(numbered(n, padding), false);
            dispatch.runHandBacks();
            // Both files always hold whole saves, the backup the older one. The
            // writer may move on between the two reads: the backup first, since
            // save.json only ever gets newer.
            const auto backup = TempFolder::contents(store.dir + "/save.json.bak");
            const auto save = TempFolder::contents(store.dir + "/save.json");
            if (save && backup) {
                ASSERT_GT(numberOf(*backup, padding), 0);
                ASSERT_LE(numberOf(*backup, padding), numberOf(*save, padding));
            }
        }
        writer->finish();
        EXPECT_EQ(TempFolder::contents(store.dir + "/save.json"), numbered(1000, padding));
        EXPECT_EQ(TempFolder::contents(store.dir + "/save.json.bak"), numbered(999, padding));
        ASSERT_EQ(ends.lines.size(), 1000u);
        for (int n = 1; n <= 1000; ++n)
            ASSERT_EQ(ends.lines[n - 1], "saved " + std::to_string(numbered(n, padding).size())) << n;
        EXPECT_EQ(ends.stored.back(), "script for " + numbered(1000, padding));
        dispatch.runHandBacks();
        EXPECT_EQ(ends.lines.size(), 1000u);
    }
}

TEST(SaveWriter, ARefusedSaveEndsAtOnceWhileAnotherIsWrittenAndIsNoBackup)
{
    TempFolder root;
    const SaveStore store{root.path()};
    fake::Journal journal;
    fake::FakeDispatch dispatch(journal);
    Ends ends;
    const auto writer = ends.writer(store, dispatch);
    const std::string large = numbered(1, 5 * 1024 * 1024 - 20);
    writer->post(large, false);
    writer->post("{level:3", false);
    // The large save's write has not run; the refusal's check ends first.
    dispatch.runNewest();
    EXPECT_EQ(ends.lines, std::vector<std::string>{invalidText});
    EXPECT_EQ(dispatch.pendingJobs(), 1u);
    EXPECT_FALSE(TempFolder::contents(root / "save.json"));

    writer->post(R"(["too large", ")" + std::string(5 * 1024 * 1024, 'x') + R"("])", false);
    writer->post(numbered(2), false);
    writer->post("42", false);
    writer->post(numbered(3), false);
    writer->finish();
    // Every refusal came while the large save was still being written.
    const std::string small = "saved " + std::to_string(numbered(2).size());
    EXPECT_EQ(ends.lines, (std::vector<std::string>{invalidText, "save is too large (5242897 bytes, limit 5242880)",
                                                    invalidText, "saved " + std::to_string(large.size()), small,
                                                    small}));
    EXPECT_EQ(TempFolder::contents(root / "save.json"), numbered(3));
    EXPECT_EQ(TempFolder::contents(root / "save.json.bak"), numbered(2));
}

TEST(SaveWriter, PageTextsKeepLoneSurrogatesAsEscapes)
{
    TempFolder root;
    const SaveStore store{root.path()};
    fake::Journal journal;
    fake::FakeDispatch dispatch(journal);
    Ends ends;
    const auto writer = ends.writer(store, dispatch);
    // U+D83D alone, as the engine hands a page's string over: three bytes that are not UTF-8.
    const std::string lone = "{\"s\":\"\xed\xa0\xbd\"}";
    writer->post(lone, false);
    writer->post(lone, true);
    writer->finish();
    EXPECT_EQ(ends.lines, (std::vector<std::string>{invalidText, "saved 14"}));
    EXPECT_EQ(TempFolder::contents(root / "save.json"), R"({"s":"\ud83d"})");
}

// The saves run under a file-size limit in a child: a write may fail part-way.
std::string endsUnderSizeLimit(const SaveStore& store, const std::vector<std::string>& saves, rlim_t limitBytes)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        EntryPoint::ignoreFileSizeSignal();
        const rlimit limit{limitBytes, limitBytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(1);
        fake::Journal journal;
        fake::FakeDispatch dispatch(journal);
        Ends ends;
        const auto writer = ends.writer(store, dispatch);
        for (const auto& save : saves) writer->post(save, false);
        writer->finish();
        std::string text;
        for (const auto& line : ends.lines) text += line + "\n";
        const bool sent = ::write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string reported;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) reported.append(buffer, std::size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return reported;
}

TEST(SaveWriter, ASaveThatCannotBeWrittenFailsAloneAndTheOneBeforeItIsKept)
{
    // While the first is written the next two wait together; the newest is
    // too large for the disk, so the one before it becomes the save, as it
    // would have had each been written in turn.
    TempFolder root;
    const SaveStore store{root.path()};
    const std::string tooLarge = numbered(3, 96 * 1024);
    const std::string reported = endsUnderSizeLimit(store, {numbered(1), numbered(2), tooLarge}, 64 * 1024);
    const std::string small = "saved " + std::to_string(numbered(1).size()) + "\n";
    EXPECT_EQ(reported, small + small + "Could not write \u201c" + root / "save.json" + "\u201d: File too large\n");
    EXPECT_EQ(TempFolder::contents(root / "save.json"), numbered(2));
    EXPECT_EQ(TempFolder::contents(root / "save.json.bak"), numbered(1));
    for (const auto& name : TempFolder::names(root.path())) EXPECT_NE(name[0], '.') << name;
}

TEST(SaveWriter, AFolderThatCannotBeMadeFailsEverySaveWithItsReason)
{
    TempFolder root;
    root.write("file", "keep");
    const SaveStore store{root / "file/saves"};
    fake::Journal journal;
    fake::FakeDispatch dispatch(journal);
    Ends ends;
    const auto writer = ends.writer(store, dispatch);
    for (int n = 1; n <= 4; ++n) writer->post(numbered(n), false);
    writer->finish();
    const std::string reason = "Could not create folder \u201c" + store.dir + "\u201d: Not a directory";
    EXPECT_EQ(ends.lines, std::vector<std::string>(4, reason));
    EXPECT_TRUE(ends.stored.empty());
    EXPECT_EQ(TempFolder::contents(root / "file"), "keep");
}

} // namespace
