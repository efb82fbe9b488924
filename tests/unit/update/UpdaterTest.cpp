/*
 * Checks the parts of the updater that need no network reply: the identity it sends, how the feed
 * address is derived from the environment, how text becomes a URL, and how the automatic setting
 * is read and stored. The tests run against a fake platform and pass neither services nor a bundle
 * path. Several keep one updater while its surroundings change, which shows that values are read
 * at each call.
 */
#include <gtest/gtest.h>

#include "main/update/Updater.h"
#include "tests/double/FakePlatform.h"
#include "tests/double/ScopedEnvironment.h"

namespace {
// Comes from a build macro, so the expected default addresses follow the configured host.
const std::string host = VESK_UPDATE_HOST;

struct UpdaterFixture {
    fake::FakePlatform platform;
    // Declared after platform, whose toolkit it is given.
    Updater updater{platform.fakeToolkit, "vesk", "Korrowan", "1.0.0"};
};
} // namespace

TEST(Updater, IdentityOfItsRequests)
{
    UpdaterFixture f;
    EXPECT_EQ(f.updater.userAgent(), "Zindle-vesk/1.0.0 (Linux)");
    EXPECT_EQ(f.updater.productURL, VESK_PRODUCT_URL);
    EXPECT_EQ(f.updater.appName, "Korrowan");
    EXPECT_FALSE(f.updater.checking);
}

TEST(Updater, FeedLocation)
{
    // A value ending in lower-case ".json" is the document itself. Another value is a base: its
    // trailing slashes are dropped and "/vesk.json" is added, so "beta///" gives "beta/vesk.json".
    // An unset or empty variable gives the default.
    const struct {
        const char* feed;
        std::string expected;
    } cases[] = {
        {nullptr, "https://" + host + "/updates/vesk.json"},
        {"", "https://" + host + "/updates/vesk.json"},
        {"https://feeds.example/beta/feed.json", "https://feeds.example/beta/feed.json"},
        {"https://feeds.example/beta", "https://feeds.example/beta/vesk.json"},
        {"https://feeds.example/beta///", "https://feeds.example/beta/vesk.json"},
        {"https://feeds.example/beta/FEED.JSON", "https://feeds.example/beta/FEED.JSON/vesk.json"},
        // Trailing blanks keep ".json" from ending the raw value: it is a base then.
        {"https://feeds.example/f.json ", "https://feeds.example/f.json%20/vesk.json"},
        {"/srv/feed/", "/srv/feed/vesk.json"},
        {"https://feeds.example/a b/", "https://feeds.example/a%20b/vesk.json"},
        // Neither as a document nor as a base: the default.
        {"https://x.example/100%/x.json", "https://" + host + "/updates/vesk.json"},
    };
    // One updater serves all cases, so feedURL() must look at the variable on each call.
    UpdaterFixture f;
    for (const auto& c : cases) {
        ScopedEnvironment feed("ZINDLE_UPDATE_FEED", c.feed);
        EXPECT_EQ(f.updater.feedURL(), c.expected) << (c.feed ? c.feed : "(unset)");
    }
}

TEST(Updater, TextToURL)
{
    // Blanks at both ends go, Unicode ones included. Characters not allowed in a URL are escaped
    // by their UTF-8 bytes, so U+00E4 becomes %C3%A4, while an escape already present stays:
    // "p%20q r" gives "p%20q%20r", not "p%2520q%20r". What still doesn't parse gives nullopt.
    const struct {
        const char* text;
        std::optional<std::string> expected;
    } cases[] = {
        {"https://x.example/a?b=c#d", "https://x.example/a?b=c#d"},
        {" \t https://x.example/a\n", "https://x.example/a"},
        {"\u00A0https://x.example/a\u2028", "https://x.example/a"},
        {"https://x.example/a b", "https://x.example/a%20b"},
        {"https://x.example/\u00E4{x}|^`\"<>\\", "https://x.example/%C3%A4%7Bx%7D%7C%5E%60%22%3C%3E%5C"},
        {"https://x.example/p%20q r", "https://x.example/p%20q%20r"},
        {"https://[::1]:8080/f", "https://[::1]:8080/f"},
        {"relative/path.json", "relative/path.json"},
        // "%" and "#" stay as they are, so a broken escape or a second "#" cannot be mended.
        {"https://x.example/100%", std::nullopt},
        {"https://x.example/a#b#c", std::nullopt},
        {"https://x.example:80a/", std::nullopt},
        {"1http://x.example/", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Updater::url(c.text), c.expected) << c.text;
}

TEST(Updater, AutomaticDefaultsToOnAndKeepsAStoredChoice)
{
    fake::FakePlatform platform;
    platform.fakeToolkit.fakePreferences.stored["updates.auto"] = false;
    Updater updater(platform.fakeToolkit, "vesk", "Korrowan", "1.0.0");
    EXPECT_FALSE(updater.automatic());
    // Emptied behind the updater's back: the same object must now answer with the default, so it
    // may not hold on to the stored false.
    platform.fakeToolkit.fakePreferences.stored.clear();
    EXPECT_TRUE(updater.automatic());

    updater.setAutomatic(false);
    EXPECT_FALSE(updater.automatic());
    // The fake's journal shows that the choice went to the preferences and not just into the
    // object.
    EXPECT_TRUE(platform.journal.contains("preferences.set updates.auto false"));
    updater.setAutomatic(true);
    EXPECT_TRUE(updater.automatic());
}

TEST(Updater, WrongTypeReadsAsTheDefault)
{
    fake::FakePlatform platform;
    // A string where a bool belongs must neither throw nor count as off, whatever its text says.
    platform.fakeToolkit.fakePreferences.stored["updates.auto"] = std::string("no");
    Updater updater(platform.fakeToolkit, "vesk", "Korrowan", "1.0.0");
    EXPECT_TRUE(updater.automatic());
}
