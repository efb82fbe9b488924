#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "main/game/GameFiles.h"
#include "tests/double/TempFolder.h"

namespace {

// Google Test constructs a new fixture for each test, so a link made in one test is not part of
// the tree another one builds.
class GameFilesResolve : public testing::Test {
protected:
    GameFilesResolve()
    {
        temp.write("game/index.html", "<html>");
        temp.write("game/src/main.js", "export {}");
        temp.write("game/a b.png", "png");
        temp.write("game/levels/index.html", "levels");
        temp.makeFolder("game/odd/index.html"); // an index that is a folder
        temp.write("game/back\\slash.txt", "literal backslash");
        temp.write("saves/save.json", "{}");
        // A bare string comparison would take ".../gamesecret/x.txt" to lie inside ".../game"; the
        // check has to respect the separator.
        temp.write("gamesecret/x.txt", "beside the game, sharing its name as a prefix");
        root = temp.path() + "/game";
        // Taken after the writes because canonical fails on a path that does not exist. It can
        // differ from root when the temporary folder is itself reached through a link.
        real = std::filesystem::canonical(root).string();
    }

    TempFolder temp;
    std::string root;
    std::string real;
};

struct ResolveCase {
    const char* url;
    const char* expected; // relative to the real game folder; null for none
};

TEST_F(GameFilesResolve, MapsUrlsToFilesInsideTheFolderOnly)
{
    // Query and fragment are cut off before the path is walked, so dots after "#" have no effect.
    // Escapes are decoded before dot segments are applied: "src/%2E%2E/index.html" ends at
    // index.html, and "%2e%2e%2fsaves" is refused like "../saves". A backslash is an ordinary
    // character in a name, and the host is compared undecoded, so "g%61me" does not match. A path
    // that walks back to the game folder, such as "src/..", gives nothing, although "/" gives the
    // index.
    const ResolveCase cases[] = {
        {"vesk://game/src/main.js", "src/main.js"},
        {"vesk://game/", "index.html"},
        {"vesk://game", "index.html"},
        {"vesk://game?x=1", "index.html"},
        {"VESK://GAME/index.html", "index.html"},
        {"Vesk://Game/src/main.js", "src/main.js"},
        {"vesk://game/index.html?level=3#top", "index.html"},
        {"vesk://game/index.html#/../../saves/save.json", "index.html"},
        {"vesk://user@game:8080/index.html", "index.html"},
        {"vesk://game/a%20b.png", "a b.png"},
        {"vesk://game/src/../index.html", "index.html"},
        {"vesk://game/src/%2E%2E/index.html", "index.html"},
        {"vesk://game/./src/./main.js", "src/main.js"},
        {"vesk://game//index.html", "index.html"},
        {"vesk://game/src//main.js", "src/main.js"},
        {"vesk://game/levels", "levels/index.html"},
        {"vesk://game/levels/", "levels/index.html"},
        {"vesk://game/levels%2F", "levels/index.html"},
        {"vesk://game/back%5Cslash.txt", "back\\slash.txt"},
        // Folders without a usable index, missing files.
        {"vesk://game/src", nullptr},
        {"vesk://game/src/", nullptr},
        {"vesk://game/odd", nullptr},
        {"vesk://game/odd/", nullptr},
        {"vesk://game/missing.js", nullptr},
        // Leaving the folder, plainly or encoded.
        {"vesk://game/../saves/save.json", nullptr},
        {"vesk://game/%2E%2E/saves/save.json", nullptr},
        {"vesk://game/%2e%2e%2fsaves%2fsave.json", nullptr},
        {"vesk://game/src/../../saves/save.json", nullptr},
        {"vesk://game/..%2F..%2F..%2F..%2F..%2F..%2Fetc/passwd", nullptr},
        {"vesk://game/../gamesecret/x.txt", nullptr},
        {"vesk://game/..", nullptr},
        {"vesk://game/src/..", nullptr},
        {"vesk://game/%2Fetc%2Fpasswd", nullptr},
        {"vesk://game//etc/passwd", nullptr},
        {"vesk://game/..%5C..%5Csaves%5Csave.json", nullptr},
        {"vesk://game/C:%5C..%5Csaves%5Csave.json", nullptr},
        {"vesk://game/C:/../../saves/save.json", nullptr},
        // Malformed escapes and NUL bytes refuse the request.
        {"vesk://game/index.html%", nullptr},
        {"vesk://game/index.html%2", nullptr},
        {"vesk://game/%zzindex.html", nullptr},
        {"vesk://game/index.html%00.png", nullptr},
        {"vesk://game/%2E%2", nullptr},
        // Other schemes and hosts.
        {"vesk://other/index.html", nullptr},
        {"vesk://game.evil/index.html", nullptr},
        {"vesk://g%61me/index.html", nullptr},
        {"vesk://game:x/index.html", nullptr},
        {"vesk:///index.html", nullptr},
        {"vesk:game/index.html", nullptr},
        {"vesk:/game/index.html", nullptr},
        {"http://game/index.html", nullptr},
        {"file:///etc/passwd", nullptr},
        {"vesk", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto result = GameFiles::resolve(c.url, root);
        // The expectation macros are written to be usable in an if and else without braces, so the
        // else belongs to this if.
        if (c.expected) EXPECT_EQ(result, std::optional<std::string>(real + "/" + c.expected)) << c.url;
        else EXPECT_EQ(result, std::nullopt) << c.url << " gave " << result.value_or("");
    }
}

TEST_F(GameFilesResolve, RawNulByteIsRefused)
{
    using namespace std::string_literals;
    // The s suffix keeps the bytes after the NUL. As a plain C string this would end at
    // "index.html" and name a file that exists, so the test would not reach the refusal.
    EXPECT_EQ(GameFiles::resolve("vesk://game/index.html\0/../x"s, root), std::nullopt);
    EXPECT_EQ(GameFiles::resolve("vesk://game/\0"s, root), std::nullopt);
}

TEST_F(GameFilesResolve, FolderReachedThroughLinkResolvesInsideTheRealFolder)
{
    const std::string link = temp.path() + "/link";
    ASSERT_EQ(::symlink(root.c_str(), link.c_str()), 0);
    EXPECT_EQ(GameFiles::resolve("vesk://game/src/main.js", link), real + "/src/main.js");
    // The saves folder lies beside the link as well as beside the real game folder, so stepping up
    // is refused from either side.
    EXPECT_EQ(GameFiles::resolve("vesk://game/../saves/save.json", link), std::nullopt);
    // Unnormalised spellings of the folder name the same folder.
    EXPECT_EQ(GameFiles::resolve("vesk://game/", temp.path() + "/./link/"), real + "/index.html");
    EXPECT_EQ(GameFiles::resolve("vesk://game/", temp.path() + "/saves/../game"), real + "/index.html");
}

TEST_F(GameFilesResolve, MissingFolderResolvesNothing)
{
    // The folder need not exist for the call to be made; the answer is simply empty.
    EXPECT_EQ(GameFiles::resolve("vesk://game/index.html", temp.path() + "/nowhere"), std::nullopt);
}

TEST_F(GameFilesResolve, RelativeFolderIsTakenFromTheWorkingDirectory)
{
    const auto before = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is put back before the result is
    // checked and before the fixture's folder goes away.
    std::filesystem::current_path(temp.path());
    const auto result = GameFiles::resolve("vesk://game/src/main.js", "game");
    std::filesystem::current_path(before);
    EXPECT_EQ(result, real + "/src/main.js");
}

TEST_F(GameFilesResolve, LinkInsideTheFolderIsServedUnderItsOwnName)
{
    // The game's own links are the game's business; the result keeps the
    // requested name, so the content type follows the link's name.
    ASSERT_EQ(::symlink((real + "/src/main.js").c_str(), (real + "/alias.mjs").c_str()), 0);
    EXPECT_EQ(GameFiles::resolve("vesk://game/alias.mjs", root), real + "/alias.mjs");
}

} // namespace
