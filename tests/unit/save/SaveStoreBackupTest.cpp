// A refused or failed save never costs the last good backup, and what killed
// writes left behind is cleared before the next start reads the save.
#include "main/app/EntryPoint.h"
#include "main/save/SaveStore.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/double/TempFolder.h"

namespace {

using Names = std::vector<std::string>;

// The two texts differ only in the level, so a comparison tells whether a result came from the
// backup or from the new save.
const std::string goodBackup = R"({"level":1})";
const std::string newSave = R"({"level":3})";

// Writes `save` in a child whose files may grow to `limitBytes` at most and
// returns what the store reported: the signal is ignored as at start-up, so the
// write fails with EFBIG instead of killing the process.
std::string writeUnderSizeLimit(const SaveStore& store, const std::string& save, rlim_t limitBytes)
{
    // The child works on a copy of the parent's memory, so its outcome has to travel back through
    // a pipe.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        // Must come before the limit is set: by default SIGXFSZ ends a process that grows a file
        // past RLIMIT_FSIZE.
        EntryPoint::ignoreFileSizeSignal();
        // Sets the soft and the hard limit, in the child only. An unprivileged process cannot
        // raise its hard limit again, so lowering it in the test process would affect the tests
        // that follow.
        const rlimit limit{limitBytes, limitBytes};
        const auto failure = ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? store.write(save) : std::nullopt;
        const std::string text = failure ? describe(*failure) : "ok";
        // RLIMIT_FSIZE does not cover pipes, so the report gets through whole even under a limit
        // of 4 bytes.
        const bool sent = ::write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string reported;
    char buffer[512];
    // Runs until end of file, which comes only when no write end is open. That is why the parent
    // closes its own copy first; otherwise this loop would wait forever.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) reported.append(buffer, std::size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal yields a text that is neither "ok" nor an expected message, so
    // the caller's check fails and shows the signal number.
    if (!WIFEXITED(status)) return "child ended by signal " + std::to_string(WTERMSIG(status));
    return reported;
}

TEST(SaveStoreBackupTest, OnlyAValidSaveReplacesTheBackup)
{
    const struct Case {
        const char* name;
        std::function<void(const TempFolder&)> current; // what "save.json" is before the write
        bool fullDisk;                                 // the new save cannot be written
        // Also decides what read() must return afterwards: newSave if true, goodBackup if false.
        bool written;
    } cases[] = {
        {"save.json is a folder", [](const TempFolder& t) { t.makeFolder("save.json/inner"); }, false, false},
        {"save.json damaged", [](const TempFolder& t) { t.write("save.json", "{\"level\":"); }, false, true},
        {"save.json damaged, disk full", [](const TempFolder& t) { t.write("save.json", "{\"lev"); }, true, false},
        {"save.json not UTF-8", [](const TempFolder& t) { t.write("save.json", "[\"\xff\"]"); }, false, true},
        {"save.json a bare value", [](const TempFolder& t) { t.write("save.json", "42"); }, false, true},
        {"save.json a FIFO", [](const TempFolder& t) { ::mkfifo((t / "save.json").c_str(), 0600); }, false, true},
        {"save.json empty", [](const TempFolder& t) { t.write("save.json", ""); }, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder root;
        const SaveStore store{root.path()};
        root.write("save.json.bak", goodBackup);
        c.current(root);

        // newSave has 11 bytes, so the limit of 4 stops its write part-way.
        const std::string outcome =
            c.fullDisk ? writeUnderSizeLimit(store, newSave, 4) : [&] {
                const auto failure = store.write(newSave);
                return failure ? describe(*failure) : std::string("ok");
            }();
        EXPECT_EQ(outcome == "ok", c.written) << outcome;
        // Holds for successful and failed writes alike, because no row puts a valid save in
        // save.json that could take the backup's place.
        EXPECT_EQ(TempFolder::contents(root / "save.json.bak"), goodBackup);
        EXPECT_EQ(store.read(), c.written ? newSave : goodBackup);
        // The store's temporary files start with a dot, so a leftover from either outcome shows up
        // here.
        for (const auto& name : TempFolder::names(root.path())) EXPECT_NE(name[0], '.') << name;
    }
}

TEST(SaveStoreBackupTest, ValidSaveBecomesTheBackupAndTheOldBackupGoes)
{
    TempFolder root;
    const SaveStore store{root.path()};
    root.write("save.json.bak", goodBackup);
    root.write("save.json", R"({"level":2})");
    // An empty optional means the write succeeded, hence ASSERT_FALSE.
    ASSERT_FALSE(store.write(newSave));
    EXPECT_EQ(TempFolder::contents(root / "save.json.bak"), R"({"level":2})");
    EXPECT_EQ(TempFolder::names(root.path()), (Names{"save.json", "save.json.bak"}));
}

TEST(SaveStoreBackupTest, FileSizeLimitIsReportedNotFatal)
{
    TempFolder root;
    const SaveStore store{root.path()};
    ASSERT_FALSE(store.write(goodBackup));
    // The message names save.json, the file the caller knows, and not a temporary file.
    EXPECT_EQ(writeUnderSizeLimit(store, newSave, 4), "Could not write \u201c" + root / "save.json" + "\u201d: File too large");
    EXPECT_EQ(store.read(), goodBackup);
}

TEST(SaveStoreBackupTest, TemporaryFilesOfKilledWritesAreRemoved)
{
    TempFolder root;
    const SaveStore store{root.path()};
    root.write("save.json", newSave);
    // Removable names end in six letters or digits after ".save.json." or ".save.json.bak.". The
    // content plays no part: filler and valid JSON both go.
    root.write(".save.json.a1B2c3", std::string(1 << 20, 'x'));
    root.write(".save.json.bak.Zz9900", goodBackup);
    // Not ours, or not a plain file: left alone.
    root.write(".save.json.toolong1", "keep");
    // Two characters after the last dot are too few, just as the eight of "toolong1" are too many.
    root.write(".save.json.ab", "keep");
    root.write(".other.json.a1B2c3", "keep");
    root.write("save.json.a1B2c3", "keep");
    // "Qwerty" and "L1nk00" have the right length, so only being a folder and a symbolic link
    // spares these two.
    root.makeFolder(".save.json.Qwerty");
    ::symlink((root / "save.json").c_str(), (root / ".save.json.L1nk00").c_str());

    store.removeTemporaryFiles();
    EXPECT_EQ(TempFolder::names(root.path()),
              (Names{".other.json.a1B2c3", ".save.json.L1nk00", ".save.json.Qwerty", ".save.json.ab",
                     ".save.json.toolong1", "save.json", "save.json.a1B2c3"}));
    EXPECT_EQ(TempFolder::contents(root / "save.json"), newSave);

    const SaveStore missing{root / "nowhere"};
    missing.removeTemporaryFiles(); // no folder yet: nothing to do, nothing created
    EXPECT_FALSE(std::filesystem::exists(root / "nowhere"));
}

} // namespace
