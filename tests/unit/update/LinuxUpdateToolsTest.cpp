// The real Linux archive extractor, its module loader and the process launcher on temporary folders.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "main/update/Shell.h"
#include "platform/linux/LibarchiveExtractor.h"
#include "platform/linux/ModuleArchiveExtractor.h"
#include "platform/linux/PosixProcesses.h"
#include "tests/unit/update/UpdateFixtures.h"

namespace {
using namespace updatefixtures;
namespace fs = std::filesystem;

// nullopt from extract means success; otherwise it holds the reason as text.
TEST(LibarchiveExtractor, ExtractsFilesFoldersLinksAndModes)
{
    TempFolder folder;
    const std::string archive = folder / "update.tar.gz";
    writeTar(archive, {{"Korrowan.app", 'd', "", 0755},
                       {"Korrowan.app/korrowan", 'f', "#!/bin/sh\n", 0755},
                       {"Korrowan.app/version", 'f', "2.0.0\n", 0644},
                       {"Korrowan.app/start", 'l', "version", 0777}});
    const std::string into = folder.makeFolder("mnt");
    platform::posix::LibarchiveExtractor extractor;
    ASSERT_EQ(extractor.extract(archive, into), std::nullopt);
    EXPECT_EQ(TempFolder::contents(into + "/Korrowan.app/version"), "2.0.0\n");
    // read_symlink looks at the link itself. Reading through it would also succeed if the
    // extractor had written a copy of the version file.
    EXPECT_EQ(fs::read_symlink(into + "/Korrowan.app/start"), "version");
    struct stat info{};
    ASSERT_EQ(::stat((into + "/Korrowan.app/korrowan").c_str(), &info), 0);
    // The mask drops the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
}

// Each archive must be refused as a whole, and the places its entries aim at must stay empty. The
// link case needs both entries: the first plants a link to the outside folder, the second writes
// through it.
TEST(LibarchiveExtractor, RefusesWhatCouldWriteOutsideItsFolder)
{
    struct Case {
        std::string name;
        std::vector<TarEntry> entries;
    };
    const std::vector<Case> cases = {
        {"dot-dot", {{"Korrowan.app", 'd', "", 0755}, {"../escaped", 'f', "x", 0644}}},
        {"dot-dot inside", {{"Korrowan.app/../../escaped", 'f', "x", 0644}}},
        {"absolute", {{"ABSOLUTE/escaped", 'f', "x", 0644}}},
        {"through a link", {{"Korrowan.app", 'l', "../../outside", 0777}, {"Korrowan.app/escaped", 'f', "x", 0644}}},
        {"device", {{"Korrowan.app", 'd', "", 0755}, {"Korrowan.app/null", 'c', "", 0666}}},
        {"hard link", {{"Korrowan.app", 'd', "", 0755}, {"Korrowan.app/passwd", 'h', "/etc/passwd", 0644}}},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const std::string outside = folder.makeFolder("outside");
        auto entries = c.entries;
        // The real absolute path is known only once the folder exists. "ABSOLUTE" has eight
        // characters, so "ABSOLUTE/escaped" becomes the outside folder's path plus "/escaped".
        for (auto& e : entries)
            if (e.name.starts_with("ABSOLUTE")) e.name = outside + e.name.substr(8);
        const std::string archive = folder / "update.tar.gz";
        writeTar(archive, entries);
        // Two levels deep, so that each escape lands inside the temporary folder where it can be
        // seen: "../escaped" would become a/escaped, and a link to "../../outside" reaches the
        // outside folder.
        const std::string into = folder.makeFolder("a/mnt");
        platform::posix::LibarchiveExtractor extractor;
        EXPECT_NE(extractor.extract(archive, into), std::nullopt) << c.name;
        EXPECT_TRUE(TempFolder::names(outside).empty()) << c.name;
        EXPECT_FALSE(fs::exists(folder / "a/escaped")) << c.name;
        EXPECT_FALSE(fs::exists(folder / "escaped")) << c.name;
    }
}

// The bound counts 512 bytes for each entry on top of its content. Three entries with 1000 and
// 4194304 bytes make 4196840, which is just enough; one less, 4196839, is refused.
TEST(LibarchiveExtractor, StopsBeforeWritingPastItsBoundOrWhenAskedTo)
{
    TempFolder folder;
    const std::string archive = folder / "update.tar.gz";
    writeTar(archive, {{"Korrowan.app", 'd', "", 0755},
                       {"Korrowan.app/small", 'f', std::string(1000, 'a'), 0644},
                       {"Korrowan.app/zeros", 'f', std::string(4 << 20, '\0'), 0644}});
    platform::posix::LibarchiveExtractor extractor;
    struct Case {
        std::int64_t bound;
        std::optional<std::string> problem;
        // On refusal the big file must not exist at all, not even in part.
        bool zerosWritten;
    } const cases[] = {
        {0, std::nullopt, true},                                   // no bound
        {(4 << 20) + 1000 + 3 * 512, std::nullopt, true},          // exactly enough
        {(4 << 20) + 1000 + 3 * 512 - 1, "The update unpacks to more than 4196839 bytes", false},
        {2000, "The update unpacks to more than 2000 bytes", false},
    };
    for (const auto& c : cases) {
        const std::string into = folder.makeFolder("mnt" + std::to_string(c.bound));
        EXPECT_EQ(extractor.extract(archive, into, {c.bound, nullptr}), c.problem) << c.bound;
        EXPECT_EQ(fs::exists(into + "/Korrowan.app/zeros"), c.zerosWritten) << c.bound;
    }
    // The flag is set before extraction begins, so not even the first folder may appear. The bound
    // of 0 leaves the flag as the one reason to stop.
    const std::atomic<bool> stop{true};
    const std::string into = folder.makeFolder("stopped");
    EXPECT_EQ(extractor.extract(archive, into, {0, &stop}), "Stopped");
    EXPECT_TRUE(TempFolder::names(into).empty());
}

TEST(LibarchiveExtractor, SaysWhyAFileIsNoArchive)
{
    TempFolder folder;
    // An error page saved under the archive's name: the content decides, not the ending.
    const std::string file = folder.write("update.tar.gz", "<html>Not Found</html>");
    const std::string into = folder.makeFolder("mnt");
    platform::posix::LibarchiveExtractor extractor;
    const auto problem = extractor.extract(file, into);
    ASSERT_TRUE(problem);
    // The wording is libarchive's own, so the extractor has to pass the library's message on.
    EXPECT_NE(problem->find("Unrecognized archive format"), std::string::npos) << *problem;
}

// The tests run outside any bundle: no lib/modules beside them. The reason
// names the module, and stays the same on the next try.
TEST(ModuleArchiveExtractor, SaysWhichModuleIsMissing)
{
    TempFolder folder;
    const std::string file = folder.write("update.tar.gz", "x");
    const std::string into = folder.makeFolder("mnt");
    platform::posix::ModuleArchiveExtractor extractor;
    const auto problem = extractor.extract(file, into);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("cannot load the module vesk_archive.so"), std::string::npos) << *problem;
    EXPECT_EQ(extractor.extract(file, into), problem);
    EXPECT_TRUE(fs::is_empty(into));
}

// The result holds the exit status and one text in which stdout and stderr are joined in the order
// written.
TEST(PosixProcesses, RunsWithoutAShellAndReadsAllTheOutputFirst)
{
    platform::posix::PosixProcesses processes;
    // An argument with shell syntax reaches the program as it is.
    EXPECT_EQ(Shell::run(processes, "/bin/echo", {"$HOME; rm -rf 'x'"}), (Shell::Result{0, "$HOME; rm -rf 'x'\n"}));
    // Far more than a pipe holds.
    const auto big = Shell::run(processes, "/usr/bin/seq", {"1", "300000"});
    // A program blocks once its pipe is full, so waiting for its end before reading would hang
    // here. The size is the digits and newlines of 1 to 300000: 18 + 270 + 3600 + 45000 + 540000 +
    // 1400007.
    EXPECT_EQ(big.status, 0);
    EXPECT_EQ(big.output.size(), 1'988'895u);
    const auto both = Shell::run(processes, "/bin/sh", {"-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(both, (Shell::Result{3, "out\nerr\n"}));
    // printf turns the four characters \377 into the single byte 0xFF, which is not valid UTF-8.
    // Such output comes back as an empty text while the status stays 0.
    EXPECT_EQ(Shell::run(processes, "/bin/printf", {"\\377"}), (Shell::Result{0, ""}));
    const auto missing = Shell::run(processes, "/no/such/program", {});
    // No program can exit with -1, so this status tells a failed start from a failed run; the
    // output then carries the system's reason.
    EXPECT_EQ(missing.status, -1);
    EXPECT_EQ(missing.output, "No such file or directory");
}

TEST(PosixProcesses, StartsDetachedInASessionOfItsOwn)
{
    TempFolder folder;
    const std::string marker = folder / "session";
    platform::posix::PosixProcesses processes;
    // The shell writes its own session id to a .tmp file and renames it. The marker therefore
    // appears complete, and the loop below can't read it half written.
    ASSERT_TRUE(processes.startDetached("/bin/sh", {"-c", "ps -o sid= -p $$ > " + shellQuoted(marker + ".tmp") +
                                                              " && mv " + shellQuoted(marker + ".tmp") + " " +
                                                              shellQuoted(marker)}));
    // A detached process gives no notice of its end, so the test polls for up to 30 seconds (3000
    // times 10 ms).
    for (int i = 0; i < 3000 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto session = TempFolder::contents(marker);
    ASSERT_TRUE(session);
    // stol skips the blanks that ps may put before the number.
    EXPECT_NE(std::stol(*session), static_cast<long>(::getsid(0)));
    // A program that can't be started is reported to the caller, although the process is detached.
    EXPECT_FALSE(processes.startDetached("/no/such/program", {}));
}

} // namespace
