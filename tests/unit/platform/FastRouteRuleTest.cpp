/*
 * Checks the two decisions of FastRouteRule about a game's requests. The member routes picks a
 * path by its media extension or, failing that, by the size of the file found in the game folder
 * at the moment of the call. The static keepsAddress needs no folder and judges by the path, the
 * Accept header and the referrer alone. The media extensions come from GameFiles, so a change to
 * that list changes the routing too.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>

#include "main/game/GameFiles.h"
#include "platform/FastRouteRule.h"
#include "tests/double/TempFolder.h"

namespace {

TEST(FastRouteRule, LargeFilesAndEverySoundOrVideoByTheRequestAlone)
{
    TempFolder temp;
    temp.write("game/index.html", "<!doctype html>");
    temp.write("game/data/big.bin", std::string(1024 * 1024, 'x'));
    // One byte under 1 MiB, against exactly 1 MiB for big.bin: the limit itself counts as large.
    temp.write("game/data/almost.bin", std::string(1024 * 1024 - 1, 'x'));
    temp.write("game/a b/big.glb", std::string(1024 * 1024, 'x'));
    temp.write("game/levels/index.html", std::string(1024 * 1024, 'x'));
    // Large enough to be routed if it lay inside the game folder, so the refusals below rest on
    // its location alone.
    temp.write("outside.bin", std::string(1024 * 1024, 'x'));
    const platform::FastRouteRule rule{temp / "game", GameFiles::mediaExtensions()};
    const struct {
        const char* path;
        bool routed;
    } cases[] = {
        {"data/big.bin", true},
        {"data/almost.bin", false},
        {"a b/big.glb", true},
        {"index.html", false},
        {"missing.bin", false},
        // Media go by name, whether or not they exist yet: the server answers 404 like vesk:// would.
        {"sfx/click.wav", true},
        {"music/Theme.MP3", true},
        {"video/intro.webm", true},
        {"sfx/click.wav.txt", false},
        {"wav", false},
        // A folder's index is left to the scheme, whatever its size.
        {"levels/", false},
        {"", false},
        // Nothing outside the folder is looked at.
        {"../outside.bin", false},
        {"data/../../outside.bin", false},
    };
    for (const auto& c : cases) EXPECT_EQ(rule.routes(c.path), c.routed) << c.path;
}

TEST(FastRouteRule, AFileAddedAfterStartFollowsTheSameRule)
{
    TempFolder temp;
    temp.write("game/index.html", "<!doctype html>");
    const platform::FastRouteRule rule{temp / "game", GameFiles::mediaExtensions()};
    // Asked before the file exists, so the later true shows that neither the folder's contents nor
    // this first answer is remembered.
    EXPECT_FALSE(rule.routes("late/big.bin"));
    temp.write("game/late/big.bin", std::string(2 * 1024 * 1024, 'x'));
    EXPECT_TRUE(rule.routes("late/big.bin"));
}

TEST(FastRouteRule, WithoutAFolderOnlyMediaAreRouted)
{
    const platform::FastRouteRule rule{"", GameFiles::mediaExtensions()};
    EXPECT_TRUE(rule.routes("tone.ogg"));
    EXPECT_FALSE(rule.routes("data/big.bin"));
}

TEST(GameFilesMediaExtensions, AreTheExtensionsServedAsSoundOrVideo)
{
    // Sorted because the order of the list carries no meaning here. The exact comparison makes a
    // new extension fail until it is added below, which matters since an extension on this list is
    // routed without a look at the file's size.
    auto media = GameFiles::mediaExtensions();
    std::sort(media.begin(), media.end());
    EXPECT_EQ(media, (std::vector<std::string>{"aac", "m4a", "mp3", "mp4", "oga", "ogg", "wav", "webm"}));
    for (const auto& extension : media) {
        const auto type = GameFiles::mimeType(extension);
        EXPECT_TRUE(type.starts_with("audio/") || type.starts_with("video/")) << extension;
    }
}

} // namespace

// The engine hands these loads' addresses to the page itself, so they keep vesk://.
TEST(FastRouteRule, LoadsWhoseAddressThePageReadsKeepTheirAddress)
{
    // An image request also accepts video and anything else, so neither of those entries may be
    // what keeps an address.
    const char* const image = "image/webp,image/avif,video/*;q=0.8,image/png,image/svg+xml,image/*;q=0.8,*/*;q=0.5";
    // A script is told by its extension in any case and with the query cut off, so worker.cjs?v=3
    // counts while script.json does not. The same test on the referrer separates a worker's fetch,
    // from worker.js, from a page's, from index.html, though path and Accept header are equal.
    const struct {
        const char* path;
        const char* accept;
        const char* referrer;
        bool kept;
    } cases[] = {
        {"data/big.bin", "*/*", "vesk://game/index.html", false},
        {"data/big.bin", "*/*", "", false},
        {"art/big.png", image, "", false},
        {"music/theme.ogg", "", "", false}, // the media player sends no headers
        {"vendor/engine.js", "*/*", "", true},
        {"vendor/Engine.MJS", "*/*", "", true},
        {"lib/worker.cjs?v=3", "*/*", "", true},
        {"levels/big.html", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8", "", true},
        {"style/big.css", "text/css,*/*;q=0.1", "", true},
        // A worker's own fetch names the worker's script as its referrer.
        {"data/big.bin", "*/*", "vesk://game/worker.js", true},
        {"data/big.bin", "*/*", "vesk://game/decoder.mjs?x=1", true},
        {"data/script.json", "*/*", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::FastRouteRule::keepsAddress(c.path, c.accept, c.referrer), c.kept) << c.path << " " << c.referrer;
}
