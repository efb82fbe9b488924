/*
 * Covers where the game folder is taken from and how the start page's URL is built.
 * GameFiles::root reads VESK_GAME_DIR on each call and falls back to the bundle, whereas
 * GameFiles::indexURL keeps its first answer. The tests set variables through scoped guards, so
 * the blocks around them decide which value is in force.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "main/app/Bundle.h"
#include "main/game/GameFiles.h"
#include "tests/double/ScopedEnvironment.h"

namespace {

TEST(GameFilesRoot, FallsBackToTheBundleWhenUnsetOrEmpty)
{
    const std::string bundled = Bundle::resources() + "/game";
    {
        ScopedEnvironment unset("VESK_GAME_DIR", nullptr);
        EXPECT_EQ(GameFiles::root(), bundled);
    }
    {
        ScopedEnvironment empty("VESK_GAME_DIR", "");
        EXPECT_EQ(GameFiles::root(), bundled);
    }
}

TEST(GameFilesRoot, OverrideIsExpandedAndMadeAbsolute)
{
    // A fixed HOME makes the "~" rows predictable. The "~root" row does not follow it and expects
    // that user's own home, /root.
    ScopedEnvironment home("HOME", "/home/tester");
    const std::string cwd = std::filesystem::current_path().string();
    // A tilde counts only at the very start, so "a~/game" is a relative path under the working
    // directory. A trailing slash is dropped.
    const struct {
        const char* value;
        std::string expected;
    } cases[] = {
        {"/opt/game", "/opt/game"},
        {"/opt/game/", "/opt/game"},
        {"~", "/home/tester"},
        {"~/games/korrowan", "/home/tester/games/korrowan"},
        {"~root/game", "/root/game"},
        {"rel/game", cwd + "/rel/game"},
        {"a~/game", cwd + "/a~/game"},
    };
    for (const auto& c : cases) {
        ScopedEnvironment dir("VESK_GAME_DIR", c.value);
        EXPECT_EQ(GameFiles::root(), c.expected) << c.value;
    }
}

TEST(GameFilesRoot, IsReadAnewOnEveryCall)
{
    ScopedEnvironment first("VESK_GAME_DIR", "/one");
    EXPECT_EQ(GameFiles::root(), "/one");
    ScopedEnvironment second("VESK_GAME_DIR", "/two");
    EXPECT_EQ(GameFiles::root(), "/two");
}

TEST(GameFilesIndexUrl, QueryIsEncodedWithTheQueryCharacters)
{
    // Escapes already in the query are not recognised: the percent sign itself is encoded, turning
    // "a%20b" into "a%2520b". An empty query adds no question mark, and other text is encoded byte
    // by byte.
    const struct {
        std::optional<std::string> query;
        const char* expected;
    } cases[] = {
        {std::nullopt, "vesk://game/index.html"},
        {"", "vesk://game/index.html"},
        {"level=2&debug", "vesk://game/index.html?level=2&debug"},
        {"a b", "vesk://game/index.html?a%20b"},
        {"a%20b", "vesk://game/index.html?a%2520b"},
        {"x#y", "vesk://game/index.html?x%23y"},
        {"k=v/?:@!$'()*+,;-._~", "vesk://game/index.html?k=v/?:@!$'()*+,;-._~"},
        {"[]\"<>\\^`{|}", "vesk://game/index.html?%5B%5D%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"\xC3\xA9\n", "vesk://game/index.html?%C3%A9%0A"},
    };
    for (const auto& c : cases) EXPECT_EQ(GameFiles::indexURLFor(c.query), c.expected) << c.query.value_or("(none)");
}

TEST(GameFilesIndexUrl, IsComputedOnceAndKept)
{
    // Compared with itself rather than with a literal, since an earlier call in the same process
    // may have settled the value already.
    const std::string first = GameFiles::indexURL();
    ScopedEnvironment query("VESK_START_QUERY", "changed=1");
    EXPECT_EQ(GameFiles::indexURL(), first);
    // Equal addresses show that callers get a reference to one kept string, not a fresh copy.
    EXPECT_EQ(&GameFiles::indexURL(), &GameFiles::indexURL());
}

} // namespace
