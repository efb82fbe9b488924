/*
 * Opens files through MappedFile::open, which returns either a mapping or a SystemError, and
 * checks the contents, the move and the refusals.
 */
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <variant>

#include "main/common/MappedFile.h"
#include "tests/double/TempFolder.h"

namespace {

TEST(MappedFile, MapsTheWholeFile)
{
    TempFolder temp;
    // The explicit length keeps the NUL; built from the bare literal, the string would end after
    // "a".
    const std::string content("a\0b\nc", 5);
    auto opened = MappedFile::open(temp.write("f.bin", content));
    ASSERT_TRUE(std::holds_alternative<MappedFile>(opened));
    MappedFile moved = std::get<MappedFile>(std::move(opened));
    EXPECT_EQ(moved.view(), content);
    // Moving out of the variant leaves it holding a MappedFile, so this get does not throw.
    EXPECT_EQ(std::get<MappedFile>(opened).size(), 0u); // the moved-from object owns nothing
}

TEST(MappedFile, EmptyFileMapsToNothing)
{
    TempFolder temp;
    auto opened = MappedFile::open(temp.write("empty", ""));
    ASSERT_TRUE(std::holds_alternative<MappedFile>(opened));
    EXPECT_EQ(std::get<MappedFile>(opened).size(), 0u);
    EXPECT_EQ(std::get<MappedFile>(opened).view(), "");
}

TEST(MappedFile, RefusesWhatIsNotARegularFile)
{
    TempFolder temp;
    // Nobody writes to this pipe, so an open that waited for a writer would hang the test.
    const std::string fifo = temp.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {temp.path(), temp.path() + "/missing", fifo, std::string("/dev/null")}) {
        const auto opened = MappedFile::open(path);
        ASSERT_TRUE(std::holds_alternative<SystemError>(opened)) << path;
        EXPECT_NE(std::get<SystemError>(opened).code, 0) << path;
        EXPECT_NE(std::get<SystemError>(opened).description.find(path), std::string::npos);
    }
}

} // namespace
