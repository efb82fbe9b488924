// The span reader used for every served body: reads within the span, and
// refuses as soon as the file is no longer the one it opened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

#include "platform/linux/FileSpanReader.h"
#include "tests/double/TempFolder.h"

namespace {

TEST(FileSpanReader, ReadsWithinTheSpan)
{
    // The span begins at byte 2 and is 6 long, so it covers "234567". Offsets given to read count
    // from the start of the span: offset 1 is byte 3 of the file, and four bytes from there are
    // "3456".
    TempFolder folder;
    const std::string file = folder.write("f.bin", "0123456789");
    platform::posix::FileSpanReader reader(std::make_shared<platform::FileSpan>(::open(file.c_str(), O_RDONLY), 2, 6));
    char buffer[4] = {};
    const auto read = reader.read(buffer, sizeof buffer, 1);
    EXPECT_EQ(read.bytes, 4);
    EXPECT_EQ(std::string(buffer, 4), "3456");
}

TEST(FileSpanReader, ASpanBeyondTheFileEndsWithAFault)
{
    TempFolder folder;
    const std::string file = folder.write("f.bin", "0123456789");
    // The span claims 20 bytes of a file that has 10. Offset 10 is therefore inside the span but
    // at the end of the file, and the fault is what tells this from an ordinary end.
    platform::posix::FileSpanReader reader(std::make_shared<platform::FileSpan>(::open(file.c_str(), O_RDONLY), 0, 20));
    char buffer[10];
    const auto read = reader.read(buffer, sizeof buffer, 10);
    EXPECT_EQ(read.bytes, 0);
    EXPECT_STREQ(read.fault, "the file ended before its length");
}

TEST(FileSpanReader, RefusesOnceTheFileChanged)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
        const char* fault;
    };
    // Two of the changes leave at least ten readable bytes, so a short read alone could not reveal
    // them. After the cut three bytes remain, and even those must not be handed out.
    const Case cases[] = {
        {"rewritten in place, same size", [](const std::string& f) { TempFolder::put(f, "abcdefghij"); },
         "the file changed while it was served"},
        {"cut short", [](const std::string& f) { ::truncate(f.c_str(), 3); }, "the file changed while it was served"},
        {"grown", [](const std::string& f) { TempFolder::put(f, "0123456789more"); },
         "the file changed while it was served"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const std::string file = folder.write("f.bin", "0123456789");
        // The reader has to exist before the change, since later reads are judged against the file
        // as it was when opened.
        platform::posix::FileSpanReader reader(
            std::make_shared<platform::FileSpan>(::open(file.c_str(), O_RDONLY), 0, 10));
        // A new modification time must be visible even on a coarse clock.
        ::usleep(20000);
        c.change(file);
        char buffer[10];
        const auto read = reader.read(buffer, sizeof buffer, 0);
        EXPECT_EQ(read.bytes, 0) << c.name;
        EXPECT_STREQ(read.fault, c.fault) << c.name;
    }
}

} // namespace
