/*
 * Checks that replacing or copying a file either gives the target its complete new content or
 * reports an error, without leaving temporary files in the folder. Each test works in a temporary
 * folder of its own and compares both the bytes and the list of names left there. Operations that
 * succeed return no value, while failures return an error with the system's code and a readable
 * description. Reading works the other way round: an empty result means that the content could not
 * be had within the given limit.
 */
#include "main/save/AtomicFile.h"

#include <gtest/gtest.h>

#include "tests/double/TempFolder.h"

namespace {

using Names = std::vector<std::string>;

std::string binaryBytes(std::size_t size)
{
    std::string out(size, '\0');
    // Byte values run 0, 131, 11 and so on, and repeat after 251 bytes. That period does not fit
    // block sizes that are powers of two, so a lost or repeated block shows up as a difference.
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 131) % 251);
    return out;
}

TEST(AtomicFileTest, ReplaceWritesTheBytesAndLeavesNothingElse)
{
    TempFolder root;
    // The odd 7 bytes make the last part of the write a partial one.
    const std::string bytes = binaryBytes(3 * 1024 * 1024 + 7);
    TempFolder::put(root / "data", "old");
    EXPECT_EQ(AtomicFile::replace(root / "data", bytes), std::nullopt);
    EXPECT_EQ(TempFolder::contents(root / "data"), bytes);
    // The target need not exist beforehand, and empty content is written like any other.
    EXPECT_EQ(AtomicFile::replace(root / "new", ""), std::nullopt);
    EXPECT_EQ(TempFolder::contents(root / "new"), "");
    EXPECT_EQ(TempFolder::names(root.path()), (Names{"data", "new"}));
}

TEST(AtomicFileTest, ReplaceOverAFolderFailsAndLeavesNoTemporaryFile)
{
    TempFolder root;
    std::filesystem::create_directory(root / "data");
    // A file cannot be renamed over a folder, so this fails at the last step, when the new content
    // has already been prepared and must be cleaned up.
    const auto error = AtomicFile::replace(root / "data", "x");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, EISDIR);
    EXPECT_EQ(error->description, "Could not replace \u201c" + root / "data" + "\u201d: Is a directory");
    EXPECT_EQ(TempFolder::names(root.path()), Names{"data"});

    // The parent folder is opened and not created, so the error names the folder and not the file.
    const auto missing = AtomicFile::replace(root / "none/data", "x");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->description, "Could not open folder \u201c" + root / "none" + "\u201d: No such file or directory");
}

TEST(AtomicFileTest, CopyReplacesTheTargetWithTheSourceBytes)
{
    TempFolder root;
    const std::string bytes = binaryBytes(1024 * 1024 + 3);
    TempFolder::put(root / "from", bytes);
    TempFolder::put(root / "to", "older");
    EXPECT_EQ(AtomicFile::copy(root / "from", root / "to"), std::nullopt);
    EXPECT_EQ(TempFolder::contents(root / "to"), bytes);
    EXPECT_EQ(TempFolder::names(root.path()), (Names{"from", "to"}));

    // A copy, not a link: changing the source leaves it alone.
    TempFolder::put(root / "from", "changed");
    EXPECT_EQ(TempFolder::contents(root / "to"), bytes);
}

TEST(AtomicFileTest, FailedCopyLeavesTheTargetAsItWas)
{
    struct Case {
        const char* from;
        const char* to;
        int code;
    } cases[] = {
        {"missing", "to", ENOENT},
        {"folder", "to", EISDIR},
        {"from", "none/to", ENOENT},
    };
    // Each case gets new files, so damage done by one failure cannot hide in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + std::string(" -> ") + c.to);
        TempFolder root;
        TempFolder::put(root / "from", "bytes");
        TempFolder::put(root / "to", "older");
        std::filesystem::create_directory(root / "folder");
        const auto error = AtomicFile::copy(root / c.from, root / c.to);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, c.code) << error->description;
        EXPECT_EQ(TempFolder::contents(root / "to"), "older");
        EXPECT_EQ(TempFolder::names(root.path()), (Names{"folder", "from", "to"}));
    }
}

TEST(AtomicFileTest, ReadTakesWholeFilesUpToTheLimit)
{
    TempFolder root;
    const std::string bytes = binaryBytes(70'000);
    TempFolder::put(root / "data", bytes);
    TempFolder::put(root / "empty", "");
    EXPECT_EQ(AtomicFile::read(root / "data", bytes.size()), bytes);
    // The limit is inclusive: 70000 bytes pass with a limit of 70000. With 69999 nothing is
    // returned, rather than the first part of the file.
    EXPECT_EQ(AtomicFile::read(root / "data", bytes.size() - 1), std::nullopt);
    // An empty file gives an empty string, which callers can tell from the missing file below.
    EXPECT_EQ(AtomicFile::read(root / "empty", 0), "");
    EXPECT_EQ(AtomicFile::read(root / "missing", 100), std::nullopt);
    EXPECT_EQ(AtomicFile::read(root.path(), 100), std::nullopt);
}

} // namespace
