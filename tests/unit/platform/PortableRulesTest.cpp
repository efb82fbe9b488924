/*
 * Checks the rules by which a portable build lives with the host system: which copy of a library
 * to use, what environment started programs receive, and how versions are read from names and
 * files. Most tests run tables of cases through C functions that return plain pointers and status
 * numbers, so the tests copy results into C++ strings and sets before releasing them. Environment
 * cases go through Table, which shapes strings like a process environment. The tests on real
 * libraries look up the host's own libc and libz and therefore depend on the machine they run on.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gnu/libc-version.h>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/LaunchEnvironment.h"
#include "platform/linux/portable/ElfVersions.h"
#include "platform/linux/portable/HostLibraries.h"
#include "platform/linux/portable/PortableRules.h"
#include "tests/double/TempFolder.h"

namespace {

// Reduces a comparison result to -1, 0 or 1, so that cases check its direction and not its size: 7
// becomes 1 and -3 becomes -1.
int sign(int value) { return (value > 0) - (value < 0); }

// A NULL-terminated table of "NAME=value" entries that owns its strings.
struct Table {
    // The strings are moved into place first and only then are their addresses taken. The pointers
    // lead into this object's own strings, so a copied Table would still point into the one it was
    // copied from, and changing the strings later could leave pointers dangling.
    explicit Table(std::vector<std::string> entries) : strings(std::move(entries))
    {
        for (auto& entry : strings) pointers.push_back(entry.data());
        pointers.push_back(nullptr);
    }
    std::vector<std::string> strings;
    // Ends with a null pointer, which is the only sign of the length that readers of such a table
    // get.
    std::vector<char*> pointers;
};

// Runs one environment through the function and returns the entries as a set, so neither order nor
// repeated entries are checked. A null result gives an empty set.
std::set<std::string> restored(const std::vector<std::string>& environment)
{
    Table table(environment);
    char* storage = nullptr;
    char** result = vesk_restored_environment(table.pointers.data(), &storage);
    std::set<std::string> out;
    // The entries are copied out before the frees below. The array and the storage are two
    // separate allocations, and both are the caller's to release.
    for (char** entry = result; entry && *entry; ++entry) out.insert(*entry);
    std::free(result);
    std::free(storage);
    return out;
}

} // namespace

TEST(PortableRules, VersionsCompareNumberByNumber)
{
    // Parts compare as numbers: 2.9 is below 2.10 because 9 is less than 10, and 2.036 equals
    // 2.36. When the shared parts are equal the longer version is the higher one, so 4.0.0 beats
    // 4. Letters decide where the numbers are the same, as in 1.0a and 1.0b.
    const struct {
        const char *a, *b;
        int order;
    } cases[] = {
        {"2.36", "2.36", 0},      {"2.31", "2.36", -1},     {"2.9", "2.10", -1},    {"2.36", "2.4", 1},
        {"1.2", "1.2.1", -1},     {"6.0.33", "6.0.30", 1},  {"2.036", "2.36", 0},   {"", "1", -1},
        {"1.2.13", "1.3.1", -1},  {"0.21.0", "0.23.1", -1}, {"1.0a", "1.0b", -1},   {"4.0.0", "4", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(sign(vesk_compare_versions(c.a, c.b)), c.order);
        // Swapping the arguments must mirror the answer; otherwise the choice between two copies
        // would depend on which one was passed first.
        EXPECT_EQ(sign(vesk_compare_versions(c.b, c.a)), -c.order);
    }
}

TEST(PortableRules, TheVersionOfALibraryIsInItsFileName)
{
    EXPECT_STREQ(vesk_file_version("libstdc++.so.6.0.30"), "6.0.30");
    // Only what follows ".so." counts. The 16.1 stands before it, so the answer is an empty
    // string, not null.
    EXPECT_STREQ(vesk_file_version("libpulsecommon-16.1.so"), "");
    EXPECT_STREQ(vesk_file_version("libz.so.1"), "1");
    const char* names[] = {"GLIBC_2.2.5", "GLIBC_2.36", "GLIBC_2.9", "GLIBC_PRIVATE", "GCC_3.0"};
    // Compared as text, GLIBC_2.9 would come out highest; compared by number, 36 beats 9.
    EXPECT_STREQ(vesk_highest_glibc(names, 5), "GLIBC_2.36");
    // The last two names are GLIBC_PRIVATE and GCC_3.0. Neither carries a glibc number, so there
    // is no highest one and the result is null.
    EXPECT_EQ(vesk_highest_glibc(names + 3, 2), nullptr);
}

TEST(PortableRules, TheSystemsCopyWinsWhenItServesEverythingTheBundledOneDoes)
{
    // The gcc14 list holds everything in gcc12 and more, so it can stand in for it but not the
    // other way round. The list in other lacks GLIBCXX_3.4.30 and CXXABI_1.3.13, which gcc12 has.
    const char* gcc12[] = {"GLIBCXX_3.4", "GLIBCXX_3.4.30", "CXXABI_1.3.13"};
    const char* gcc14[] = {"GLIBCXX_3.4", "GLIBCXX_3.4.30", "GLIBCXX_3.4.33", "CXXABI_1.3.13", "CXXABI_1.3.15"};
    const char* other[] = {"GLIBCXX_3.4", "FOREIGN_1.0"};
    // The two lists differ only in their PRIVATE entry. Once that is left out they are equal, and
    // the file name decides: 3.38.3 is newer than 3.32.4.
    const char* dbus14[] = {"LIBDBUS_1_3", "LIBDBUS_PRIVATE_1.14.10"};
    const char* dbus16[] = {"LIBDBUS_1_3", "LIBDBUS_PRIVATE_1.16.2"};
    const struct {
        const char* name;
        VeskLibraryCopy host, bundled;
        bool hostWins;
    } cases[] = {
        {"newer symbol versions win, whatever the name says", {"libstdc++.so.6.0.1", gcc14, 5},
         {"libstdc++.so.6.0.30", gcc12, 3}, true},
        {"older symbol versions lose", {"libstdc++.so.6.0.33", gcc12, 3}, {"libstdc++.so.6.0.30", gcc14, 5}, false},
        {"a version the host lacks loses", {"libstdc++.so.6.0.33", other, 2}, {"libstdc++.so.6.0.30", gcc12, 3},
         false},
        {"same versions: the newer file", {"libwayland-client.so.0.23.1", nullptr, 0},
         {"libwayland-client.so.0.21.0", nullptr, 0}, true},
        {"same versions: an older file loses", {"libz.so.1.2.11", nullptr, 0}, {"libz.so.1.2.13", nullptr, 0}, false},
        {"the same release: the system's", {"libxcb.so.1.1.0", nullptr, 0}, {"libxcb.so.1.1.0", nullptr, 0}, true},
        {"private versions do not count", {"libdbus-1.so.3.38.3", dbus16, 2}, {"libdbus-1.so.3.32.4", dbus14, 2},
         true},
        {"nor against a newer bundled one", {"libdbus-1.so.3.32.4", dbus14, 2}, {"libdbus-1.so.3.38.3", dbus16, 2},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vesk_host_copy_wins(&c.host, &c.bundled) != 0, c.hostWins);
    }
}

TEST(PortableRules, ProgramsGetThePlayersOwnEnvironmentBack)
{
    // VESK_PORTABLE_SET lists, separated by colons, the names the launcher changed, and a
    // VESK_PORTABLE_WAS_ entry holds the value a name had before. In the first case
    // LD_LIBRARY_PATH has such an entry and returns to /opt/steam, while GIO_MODULE_DIR has none
    // and is removed. The bookkeeping entries themselves must not reach the program.
    const struct {
        const char* name;
        std::vector<std::string> environment;
        std::set<std::string> expected;
    } cases[] = {
        {"set by the launcher: gone, or the player's value back",
         {"HOME=/home/p", "LD_LIBRARY_PATH=/cache/libs:/opt/steam", "VESK_PORTABLE_WAS_LD_LIBRARY_PATH=/opt/steam",
          "GIO_MODULE_DIR=/k/runtime/lib/gio/modules", "VESK_PORTABLE_SET=LD_LIBRARY_PATH:GIO_MODULE_DIR"},
         {"HOME=/home/p", "LD_LIBRARY_PATH=/opt/steam"}},
        {"an empty value the player had comes back empty",
         {"GST_PLUGIN_PATH=", "VESK_PORTABLE_WAS_GST_PLUGIN_PATH=", "VESK_PORTABLE_SET=GST_PLUGIN_PATH"},
         {"GST_PLUGIN_PATH="}},
        {"not started by the launcher: unchanged", {"HOME=/home/p", "LD_LIBRARY_PATH=/mine"},
         {"HOME=/home/p", "LD_LIBRARY_PATH=/mine"}},
        {"a record of a name the launcher did not set is dropped, the name kept",
         {"XDG_DATA_DIRS=/usr/share", "VESK_PORTABLE_WAS_XDG_DATA_DIRS=/else", "VESK_PORTABLE_SET=GTK_PATH"},
         {"XDG_DATA_DIRS=/usr/share"}},
        {"names are whole: a prefix is not a match",
         {"GTK_PATH=/k", "GTK_PATHS=/mine", "VESK_PORTABLE_SET=GTK_PATH"}, {"GTK_PATHS=/mine"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(restored(c.environment), c.expected);
    }
}

TEST(PortableRules, ProgramsLaunchedThroughChangesGetTheSame)
{
    Table table({"HOME=/home/p", "LD_LIBRARY_PATH=/cache/libs", "FONTCONFIG_FILE=/cache/fonts.conf",
                 "VESK_PORTABLE_WAS_FONTCONFIG_FILE=/mine.conf", "VESK_PORTABLE_SET=LD_LIBRARY_PATH:FONTCONFIG_FILE"});
    // The same rules expressed as differences: a name without a value is to be unset, a name with
    // a value is to be set. HOME stays as it is and so is not listed.
    const auto changes = platform::posix::LaunchEnvironment::changes(table.pointers.data());
    using Change = std::pair<std::string, std::optional<std::string>>;
    const std::set<Change> expected{{"LD_LIBRARY_PATH", std::nullopt},
                                    {"VESK_PORTABLE_SET", std::nullopt},
                                    {"VESK_PORTABLE_WAS_FONTCONFIG_FILE", std::nullopt},
                                    {"FONTCONFIG_FILE", "/mine.conf"}};
    // Both sides are compared as sets, because the order of the changes does not matter.
    EXPECT_EQ(std::set<Change>(changes.begin(), changes.end()), expected);

    // The second form gives a complete environment, ending in null, instead of a list of
    // differences. Its entries are read while the object is still alive.
    platform::posix::LaunchEnvironment whole(table.pointers.data());
    std::set<std::string> entries;
    for (char** entry = whole.entries(); *entry; ++entry) entries.insert(*entry);
    EXPECT_EQ(entries, (std::set<std::string>{"HOME=/home/p", "FONTCONFIG_FILE=/mine.conf"}));
}

TEST(PortableRules, ProgramsNeverGetWhatTheShellSetForItsEngineAlone)
{
    // The shell turned the engine's sandbox off and chose its buffers; the
    // player set compositing off and a variable whose name only starts alike.
    Table table({"HOME=/home/p", "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1", "WEBKIT_DMABUF_RENDERER_FORCE_SHM=1",
                 "WEBKIT_DISABLE_COMPOSITING_MODE=1", "WEBKIT_DISABLE_SANDBOX=mine",
                 "VESK_ENGINE_ONLY=WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS:WEBKIT_DMABUF_RENDERER_FORCE_SHM",
                 "LD_LIBRARY_PATH=/cache/libs", "VESK_PORTABLE_SET=LD_LIBRARY_PATH"});
    // VESK_ENGINE_ONLY is a colon-separated list like VESK_PORTABLE_SET, and both apply at once.
    // WEBKIT_DISABLE_SANDBOX stays although it is the beginning of a listed name, because whole
    // names are compared.
    platform::posix::LaunchEnvironment whole(table.pointers.data());
    std::set<std::string> entries;
    for (char** entry = whole.entries(); *entry; ++entry) entries.insert(*entry);
    EXPECT_EQ(entries, (std::set<std::string>{"HOME=/home/p", "WEBKIT_DISABLE_COMPOSITING_MODE=1",
                                              "WEBKIT_DISABLE_SANDBOX=mine"}));
    const auto changes = platform::posix::LaunchEnvironment::changes(table.pointers.data());
    using Change = std::pair<std::string, std::optional<std::string>>;
    // The engine's names have no earlier value recorded, so they are simply unset, together with
    // the two lists that named them.
    const std::set<Change> expected{{"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", std::nullopt},
                                    {"WEBKIT_DMABUF_RENDERER_FORCE_SHM", std::nullopt},
                                    {"VESK_ENGINE_ONLY", std::nullopt},
                                    {"LD_LIBRARY_PATH", std::nullopt},
                                    {"VESK_PORTABLE_SET", std::nullopt}};
    EXPECT_EQ(std::set<Change>(changes.begin(), changes.end()), expected);
}

TEST(PortableRules, SymbolVersionsComeFromTheLibraryItself)
{
    char path[4096];
    VeskHostLibraries host;
    vesk_host_libraries_open(&host, nullptr, nullptr);
    // The path buffer has no content until a lookup succeeds, so a failure has to stop the test
    // here.
    ASSERT_EQ(vesk_host_library(&host, "libc.so.6", path, sizeof path), 0);
    VeskElfVersions versions;
    ASSERT_EQ(vesk_elf_versions(path, &versions), 0);
    // Copied into strings first, since the next call releases what the names point to.
    std::set<std::string> names(versions.names, versions.names + versions.count);
    vesk_elf_versions_free(&versions);
    EXPECT_TRUE(names.count("GLIBC_2.2.5"));
    // Together with the line above, this needs a host whose C library defines both versions, such
    // as glibc 2.34 or newer on x86-64.
    EXPECT_TRUE(names.count("GLIBC_2.34"));
    EXPECT_FALSE(names.count("libc.so.6")) << "the library's own base entry is no version";
    EXPECT_EQ(vesk_host_library(&host, "libno-such-library.so.9", path, sizeof path), -1);
    vesk_host_libraries_close(&host);

    TempFolder folder;
    TempFolder::put(folder.path() + "/text", "not a library");
    EXPECT_EQ(vesk_elf_versions((folder.path() + "/text").c_str(), &versions), -1);
    EXPECT_EQ(vesk_elf_versions((folder.path() + "/missing").c_str(), &versions), -1);
}

TEST(PortableRules, ThePlayersLibraryFoldersComeFirstAndOnlyRealLibrariesCount)
{
    char system[4096], found[4096];
    VeskHostLibraries plain;
    vesk_host_libraries_open(&plain, nullptr, nullptr);
    // Finds a genuine libz on this machine, so that the copy made below is a library the loader
    // could really use.
    ASSERT_EQ(vesk_host_library(&plain, "libz.so.1", system, sizeof system), 0);
    vesk_host_libraries_close(&plain);

    TempFolder mine, junk;
    std::filesystem::copy_file(system, mine.path() + "/libz.so.1");
    TempFolder::put(junk.path() + "/libz.so.1", "text, not a library");
    // The order matters: a relative entry and a text file bearing the right name come before the
    // real copy, and neither may end the search.
    const std::string path = "relative:" + junk.path() + ":" + mine.path();
    VeskHostLibraries host;
    vesk_host_libraries_open(&host, path.c_str(), "/nonexistent/ld.so.cache");
    ASSERT_EQ(vesk_host_library(&host, "libz.so.1", found, sizeof found), 0);
    // The usual folders hold a libz too, so this exact path also shows that the given folders are
    // searched before them.
    EXPECT_EQ(std::string(found), mine.path() + "/libz.so.1");
    vesk_host_libraries_close(&host);

    // Without the loader's cache the usual folders still serve.
    vesk_host_libraries_open(&host, nullptr, "/nonexistent/ld.so.cache");
    EXPECT_EQ(vesk_host_library(&host, "libz.so.1", found, sizeof found), 0);
    vesk_host_libraries_close(&host);
}

TEST(PortableRules, TheCLibrarysReleaseIsReadFromItsBanner)
{
    char out[32];
    // The length is passed explicitly because the text begins with zero bytes, at which a plain C
    // string would end. The full stop that closes the sentence must not become part of "2.31".
    const std::string debian11("\0\0GNU C Library (Debian GLIBC 2.31-13+deb11u11) stable release version 2.31.\n", 78);
    EXPECT_STREQ(vesk_glibc_release(debian11.data(), debian11.size(), out, sizeof out), "2.31");
    // The data ends right after the last digit, so the reader has to stop by size and not wait for
    // a character that ends the number.
    const std::string cut = "stable release version 2.4";
    EXPECT_STREQ(vesk_glibc_release(cut.data(), cut.size(), out, sizeof out), "2.4");
    // The phrase occurs twice, once before a letter and once at the very end. Neither is followed
    // by a number, so the answer is null.
    const std::string none = "release version x, release version ";
    EXPECT_EQ(vesk_glibc_release(none.data(), none.size(), out, sizeof out), nullptr);
    char path[4096];
    VeskHostLibraries host;
    vesk_host_libraries_open(&host, nullptr, nullptr);
    ASSERT_EQ(vesk_host_library(&host, "libc.so.6", path, sizeof path), 0);
    vesk_host_libraries_close(&host);
    std::ifstream in(path, std::ios::binary);
    const std::string library((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(vesk_glibc_release(library.data(), library.size(), out, sizeof out), nullptr);
    // Holds when the library found by the lookup is the same one this test process is running on.
    EXPECT_EQ(std::string(out), gnu_get_libc_version());
}

TEST(PortableRules, RuntimeFilesGetTheRuntimesPlace)
{
    // @RUNTIME@ is replaced wherever it stands. @WITHOUT_SYSTEM_FONTS@ governs its line: with
    // system fonts the whole line goes, indentation and line break included; without them only the
    // mark goes and the two spaces before it stay.
    const char* text = "<dir>@RUNTIME@/share/fonts</dir>\n"
                       "  @WITHOUT_SYSTEM_FONTS@<include>@RUNTIME@/etc/fonts/conf.d</include>\n"
                       "<cachedir/>";
    const struct {
        bool systemFonts;
        std::string expected;
    } cases[] = {
        {true, "<dir>/k/runtime/share/fonts</dir>\n<cachedir/>"},
        {false, "<dir>/k/runtime/share/fonts</dir>\n  <include>/k/runtime/etc/fonts/conf.d</include>\n<cachedir/>"},
    };
    for (const auto& c : cases) {
        char* filled = vesk_fill_template(text, "/k/runtime", c.systemFonts);
        ASSERT_NE(filled, nullptr);
        EXPECT_EQ(std::string(filled), c.expected);
        std::free(filled);
    }
    // Text without marks still comes back as a new allocation, so the caller can free the result
    // in either case.
    char* plain = vesk_fill_template("no marks at all", "/k", 1);
    EXPECT_STREQ(plain, "no marks at all");
    std::free(plain);
}
