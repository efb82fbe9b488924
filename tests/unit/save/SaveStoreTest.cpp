/*
 * Checks what SaveStore's write() reports and leaves on disk, and which of save.json and
 * save.json.bak read() then serves. Files that write() would refuse are put on disk directly,
 * which shows that read() makes its own checks and falls back to the backup. Results are compared
 * as text, with outcome() turning an empty optional into "ok" and a failure into its description.
 * The tests share only constants and helpers and can run in any order; the last two need no folder
 * and cover the default directory and the failure texts.
 */
#include "main/save/SaveStore.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/double/ScopedEnvironment.h"
#include "tests/double/TempFolder.h"

namespace {

// One message covers syntax errors, bare values and bytes that are not UTF-8.
const std::string invalidText = "save is not valid JSON (must be an object or array)";

std::string outcome(const std::optional<SaveFailure>& failure) { return failure ? describe(*failure) : "ok"; }

// {"s":"…"} of exactly `bytes` bytes.
std::string objectOfSize(std::size_t bytes) { return R"({"s":")" + std::string(bytes - 8, 'x') + R"("})"; }

std::string repeat(std::string_view piece, std::size_t times)
{
    // The fill constructor of std::string repeats a single char, so a two-byte letter needs this
    // loop. Reserving first avoids repeated copying while millions of bytes are appended.
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

using Names = std::vector<std::string>;

TEST(SaveStoreTest, WritesKeepThePreviousSaveAndRefusalsChangeNothing)
{
    TempFolder root;
    // Neither "fresh" nor "saves" exists yet, so the first write has to create both levels.
    const SaveStore store{root / "fresh/saves"};
    const auto save = store.dir + "/save.json";
    const auto backup = store.dir + "/save.json.bak";

    // Reading before the folder exists gives no save rather than an error.
    EXPECT_EQ(store.read(), std::nullopt);

    EXPECT_EQ(outcome(store.write(R"({"level":1})")), "ok");
    // The first write has no earlier save to keep, so no backup appears.
    EXPECT_EQ(TempFolder::names(store.dir), Names{"save.json"});
    EXPECT_EQ(store.read(), R"({"level":1})");

    EXPECT_EQ(outcome(store.write(R"({"level":2})")), "ok");
    EXPECT_EQ(TempFolder::contents(backup), R"({"level":1})");

    EXPECT_EQ(outcome(store.write("{level:3")), invalidText);
    // "42" parses as JSON but is neither an object nor an array.
    EXPECT_EQ(outcome(store.write("42")), invalidText);
    EXPECT_EQ(store.read(), R"({"level":2})");

    // The brackets and quotes add 4 bytes to the 5242880 of filler, which gives the 5242884 in the
    // message.
    const std::string huge = R"([")" + std::string(5'242'880, 'x') + R"("])";
    EXPECT_EQ(outcome(store.write(huge)), "save is too large (5242884 bytes, limit 5242880)");
    EXPECT_EQ(TempFolder::contents(save), R"({"level":2})");
    EXPECT_EQ(TempFolder::contents(backup), R"({"level":1})");

    // Bypasses write() to damage save.json, so read() has to fall back to level 1.
    TempFolder::put(save, "not json");
    EXPECT_EQ(store.read(), R"({"level":1})");

    EXPECT_EQ(outcome(store.write(R"({"level":4})")), "ok");
    EXPECT_EQ(TempFolder::contents(save), R"({"level":4})");
    // A damaged save.json never replaces the good backup.
    EXPECT_EQ(TempFolder::contents(backup), R"({"level":1})");
    EXPECT_EQ(TempFolder::names(store.dir), (Names{"save.json", "save.json.bak"}));
}

TEST(SaveStoreTest, BackupStaysTheOldSaveAfterTheNextWrite)
{
    TempFolder root;
    const SaveStore store{root.path()};
    ASSERT_EQ(outcome(store.write("[1]")), "ok");
    ASSERT_EQ(outcome(store.write("[2]")), "ok");
    // The second write creates the backup and the third has to replace it: [2] moves up and [1] is
    // gone.
    ASSERT_EQ(outcome(store.write("[3]")), "ok");
    EXPECT_EQ(TempFolder::contents(root / "save.json"), "[3]");
    EXPECT_EQ(TempFolder::contents(root / "save.json.bak"), "[2]");

    // Two separate files: replacing one in place must not change the other.
    TempFolder::put(root / "save.json.bak", "[9]");
    EXPECT_EQ(TempFolder::contents(root / "save.json"), "[3]");
}

TEST(SaveStoreTest, RefusesAnythingButAJsonObjectOrArray)
{
    // The two texts built with a length contain a NUL byte, at which a plain literal would end.
    // The last two begin with a 30-digit number, which is accepted in a well-formed array, so the
    // check must go on past it to find the bad byte or the missing bracket.
    const std::string cases[] = {
        "",
        " \n",
        "null",
        "true",
        "42",
        R"("text")",
        "{level:3",
        "{} {}",
        "[1,]",
        R"({"a":1} // note)",
        "/* note */ {}",
        R"({"a":NaN})",
        R"(["\x"])",
        std::string("{}\0", 3),
        std::string("[\"a\0b\"]", 7),
        "[\"\xff\"]",         // not UTF-8
        "[\"\xed\xa0\x80\"]", // an encoded surrogate
        "[123456789012345678901234567890,\"\xc3\"]",
        "[123456789012345678901234567890",
    };
    for (const auto& text : cases) {
        // PrintToString escapes NUL and other unprintable bytes, which keeps the trace readable.
        SCOPED_TRACE(testing::PrintToString(text));
        TempFolder root;
        const SaveStore store{root / "saves"};
        EXPECT_EQ(outcome(store.write(text)), invalidText);
        // Not even "saves" exists, so the text is checked before the folder is made.
        EXPECT_EQ(TempFolder::names(root.path()), Names{}) << "nothing is created";

        // The same bytes on disk are skipped in favour of the backup.
        std::filesystem::create_directory(store.dir);
        TempFolder::put(store.dir + "/save.json", text);
        TempFolder::put(store.dir + "/save.json.bak", "[0]");
        EXPECT_EQ(store.read(), "[0]");
    }
}

TEST(SaveStoreTest, StoresAnyJsonContainerByteForByte)
{
    // Parsing and writing out again would lose the outer whitespace, could merge the repeated "a"
    // and could round the 30-digit number. The comparisons below therefore require the original
    // bytes.
    const std::string cases[] = {
        "{}",
        "[]",
        " \n\t[1, 2.5e3, -0, true, null, \"\\u00e9\\/\"]\r\n",
        R"({"a":{"b":[{}]},"a":2})",
        "[123456789012345678901234567890]",
        "{\"name\":\"Zo\xc3\xab \xe2\x9c\x93 \xf0\x9f\x98\x80\"}",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        TempFolder root;
        const SaveStore store{root.path()};
        EXPECT_EQ(outcome(store.write(text)), "ok");
        EXPECT_EQ(TempFolder::contents(root / "save.json"), text);
        EXPECT_EQ(store.read(), text);
    }
}

TEST(SaveStoreTest, SizeLimitCountsUtf8BytesOnWriteAndRead)
{
    const std::size_t limit = 5'242'880;
    // Two-byte "é": the character count stays far below the limit.
    const auto accented = [](std::size_t letters) { return R"({"s":")" + repeat("\xc3\xa9", letters) + R"("})"; };
    // The frame {"s":""} takes 8 bytes. That leaves room for (5242880 - 8) / 2 = 2621436 two-byte
    // letters, which hit the limit exactly; one more letter gives 5242882.
    struct Case {
        std::string text;
        std::string written;
    } cases[] = {
        {objectOfSize(limit), "ok"},
        {objectOfSize(limit + 1), "save is too large (5242881 bytes, limit 5242880)"},
        {accented((limit - 8) / 2), "ok"},
        {accented((limit - 8) / 2 + 1), "save is too large (5242882 bytes, limit 5242880)"},
    };
    for (const auto& c : cases) {
        // Traces the size, since the text itself runs to 5 MiB.
        SCOPED_TRACE(c.text.size());
        const bool fits = c.written == "ok";
        {
            TempFolder root;
            const SaveStore store{root.path()};
            ASSERT_EQ(outcome(store.write("[0]")), "ok");
            EXPECT_EQ(outcome(store.write(c.text)), c.written);
            // A refused text leaves [0] as the current save.
            EXPECT_EQ(store.read(), fits ? c.text : "[0]");
        }
        {
            TempFolder root;
            const SaveStore store{root.path()};
            // Puts the text on disk without write(), so an oversized file has to be turned down by
            // read() itself.
            TempFolder::put(root / "save.json", c.text);
            TempFolder::put(root / "save.json.bak", "[0]");
            EXPECT_EQ(store.read(), fits ? c.text : "[0]");
        }
    }
}

TEST(SaveStoreTest, ReadSkipsWhatIsNotAStoredSave)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& file)> make;
    } cases[] = {
        {"missing", [](const std::string&) {}},
        {"empty", [](const std::string& f) { TempFolder::put(f, ""); }},
        {"truncated", [](const std::string& f) { TempFolder::put(f, R"({"level":)"); }},
        {"folder", [](const std::string& f) { std::filesystem::create_directory(f); }},
        {"pipe", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
    };
    for (const auto& current : cases) {
        for (const auto& previous : cases) {
            SCOPED_TRACE(std::string(current.name) + " / " + previous.name);
            TempFolder root;
            const SaveStore store{root.path()};
            current.make(root / "save.json");
            previous.make(root / "save.json.bak");
            // Opening a FIFO for reading normally blocks until a writer appears, so a read() that
            // did not guard against it would hang here instead of failing.
            EXPECT_EQ(store.read(), std::nullopt);

            // Adds a valid backup once for each kind of bad save.json. Only the "missing" row
            // leaves the backup's path free for a plain file.
            if (std::string(previous.name) == "missing") {
                TempFolder::put(root / "save.json.bak", "[1]");
                EXPECT_EQ(store.read(), "[1]");
            }
        }
    }
    TempFolder root;
    TempFolder::put(root / "save.json", "[2]");
    TempFolder::put(root / "save.json.bak", "[1]");
    EXPECT_EQ(SaveStore{root.path()}.read(), "[2]");
}

TEST(SaveStoreTest, FolderThatCannotBeCreatedIsReportedAndChangesNothing)
{
    // The regular file stands as the parent, as the folder itself and further up the path. All
    // three must report ENOTDIR, although a bare mkdir on an existing file gives EEXIST.
    for (const char* dir : {"file/saves", "file", "file/a/b"}) {
        SCOPED_TRACE(dir);
        TempFolder root;
        TempFolder::put(root / "file", "keep");
        const SaveStore store{root / dir};

        // "{}" is a valid save, so the failure can only come from the folder.
        const auto failure = store.write("{}");
        // Must stop the test here, because std::get throws when the failure holds the other type.
        ASSERT_TRUE(failure && std::holds_alternative<SystemError>(*failure)) << outcome(failure);
        const auto& error = std::get<SystemError>(*failure);
        EXPECT_EQ(error.code, ENOTDIR);
        EXPECT_EQ(error.description, "Could not create folder \u201c" + store.dir + "\u201d: Not a directory");
        EXPECT_EQ(TempFolder::names(root.path()), Names{"file"});
        EXPECT_EQ(TempFolder::contents(root / "file"), "keep");
    }
}

TEST(SaveStoreTest, DefaultDirectoryFollowsTheEnvironment)
{
    const std::string cwd = std::filesystem::current_path().string();
    // A non-empty VESK_SAVE_DIR wins and is used without an added subfolder; "~" and relative
    // paths are resolved and a trailing slash is dropped. Next comes XDG_DATA_HOME, but only if
    // absolute, then .local/share under HOME. An empty variable counts as unset.
    struct Case {
        const char* saveDir;
        const char* dataHome;
        std::string expected;
    } cases[] = {
        {"/srv/saves", "/data", "/srv/saves"},
        {"/srv/saves/", nullptr, "/srv/saves"},
        {"~/saves", nullptr, "/home/tester/saves"},
        {"~", nullptr, "/home/tester"},
        {"rel/saves", nullptr, cwd + "/rel/saves"},
        {"", "/data", "/data/Korrowan"},
        {nullptr, "/data/", "/data/Korrowan"},
        {nullptr, "", "/home/tester/.local/share/Korrowan"},
        {nullptr, "relative/data", "/home/tester/.local/share/Korrowan"},
        {nullptr, nullptr, "/home/tester/.local/share/Korrowan"},
        {"", "", "/home/tester/.local/share/Korrowan"},
    };
    ScopedEnvironment home("HOME", "/home/tester");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.saveDir ? c.saveDir : "(unset)") + " | " + (c.dataHome ? c.dataHome : "(unset)"));
        ScopedEnvironment saveDir("VESK_SAVE_DIR", c.saveDir);
        ScopedEnvironment dataHome("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ(SaveStore::defaultDirectory(), c.expected);
    }
}

TEST(SaveStoreTest, DescribesEachFailure)
{
    // The size in the first text comes from the argument while the limit is fixed; the system
    // error appends the errno text to its description.
    const std::pair<SaveFailure, std::string> cases[] = {
        {SaveError::tooLarge(6'000'000), "save is too large (6000000 bytes, limit 5242880)"},
        {SaveError::invalidJSON(), invalidText},
        {SystemError::fromErrno(ENOSPC, "Could not write \u201c/s/save.json\u201d"),
         "Could not write \u201c/s/save.json\u201d: No space left on device"},
    };
    for (const auto& [failure, text] : cases) EXPECT_EQ(describe(failure), text);
}

} // namespace
