// A file that vanishes, fails or is no file at all is "cannot read", never an
// exception and never a wait.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>

#include "main/common/FileDescriptor.h"
#include "main/common/FileRead.h"
#include "tests/double/TempFolder.h"

namespace {

int errorOf(const std::variant<std::string, SystemError>& read)
{
    return std::holds_alternative<SystemError>(read) ? std::get<SystemError>(read).code : 0;
}

TEST(FileRead, ReadsTheWholeFileUpToItsBound)
{
    TempFolder temp;
    const std::string content("a\0b\nc", 5);
    const std::string file = temp.write("f", content);
    EXPECT_EQ(std::get<std::string>(FileRead::whole(file, 5)), content);
    EXPECT_EQ(errorOf(FileRead::whole(file, 4)), EFBIG);
    EXPECT_EQ(std::get<std::string>(FileRead::whole(temp.write("empty", ""), 0)), "");
    // Larger than one read, and than the first guess of a size.
    const std::string large(3 << 20, 'x');
    EXPECT_EQ(FileRead::ifReadable(temp.write("large", large), large.size()), large);
}

TEST(FileRead, WhatIsNoRegularFileIsRefusedAtOnce)
{
    TempFolder temp;
    const std::string fifo = temp / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("f", (temp / "link").c_str()), 0);
    temp.write("f", "x");
    const struct {
        std::string path;
        FileRead::Links links;
        int error;
    } cases[] = {
        {temp / "missing", FileRead::Links::follow, ENOENT},
        {temp.path(), FileRead::Links::follow, EISDIR},
        {fifo, FileRead::Links::follow, ENODEV}, // no writer: it must not wait for one
        {"/dev/null", FileRead::Links::follow, ENODEV},
        {temp / "link", FileRead::Links::refuse, ELOOP},
        {temp / "link", FileRead::Links::follow, 0},
    };
    for (const auto& c : cases) {
        const auto read = FileRead::whole(c.path, 100, c.links);
        EXPECT_EQ(errorOf(read), c.error) << c.path;
        if (c.error) {
            EXPECT_NE(std::get<SystemError>(read).description.find(c.path), std::string::npos);
            EXPECT_FALSE(FileRead::ifReadable(c.path, 100, c.links)) << c.path;
        }
    }
}

TEST(FileRead, ProcFilesAreReadToTheirEndWhateverSizeTheyReport)
{
    // /proc reports 0 bytes for what it makes on the fly.
    const auto line = FileRead::ifReadable("/proc/self/cmdline", 1 << 20);
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->empty());
    EXPECT_NE(line->find('\0'), std::string::npos);
    EXPECT_EQ(errorOf(FileRead::whole("/proc/self/cmdline", 1)), EFBIG);
}

TEST(FileRead, AReadThatFailsIsAnError)
{
    // Reading at offset 0 of a process's memory fails: nothing is mapped there.
    EXPECT_EQ(errorOf(FileRead::whole("/proc/self/mem", 1 << 20)), EIO);

    // A process that ends between the open and the read, as one may while the
    // start looks through /proc.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string path = "/proc/" + std::to_string(child) + "/cmdline";
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(file);
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const auto read = FileRead::whole(file.get(), 1 << 20, path);
    EXPECT_EQ(errorOf(read), ESRCH);
    EXPECT_NE(std::get<SystemError>(read).description.find(path), std::string::npos);
}

} // namespace
