// Nothing the page sends is lost without a line: values that cannot cross,
// lone surrogates, links the desktop does not open, control characters.
#include <gtest/gtest.h>

#include "tests/unit/AppDelegateFixture.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// A refused message leaves exactly one line on stderr, and the comparison is on the whole text, so
// an extra line fails as surely as a missing one. Which text appears depends on the command: a
// refused save gets a fixed wording and drops the engine's reason, while log, an unknown command
// and a missing command carry the reason through.
TEST(BridgeRefusals, ValueThatCannotCrossGivesOneErrorLine)
{
    const struct {
        // Comes from the page, so it is untrusted text too: the line break in the third case must
        // come out as a backslash and an n, or the rest would read as a line of its own. With
        // nullopt the line says "bridge message" in place of a name.
        std::optional<std::string> command;
        std::string reason;
        std::string err;
    } cases[] = {
        {"save", "JSON.stringify cannot serialize cyclic structures.", "[native] save ignored: no json string\n"},
        {"log", "nesting too deep", "[native] log ignored: nesting too deep\n"},
        {"x\n[native] y", "r", "[native] x\\n[native] y ignored: r\n"},
        {std::nullopt, "BigInt value can't be serialized in JSON",
         "[native] bridge message ignored: BigInt value can't be serialized in JSON\n"},
    };
    for (const auto& c : cases) {
        AppDelegateFixture f;
        // Puts an earlier save in place, so that the check below can tell a refused save from one
        // that emptied or replaced the file.
        ASSERT_TRUE(TempFolder::contents(f.folder.write("saves/save.json", "[1]")));
        const auto o = afterLaunch(f, [&] { f.platform.fakeEngine.view->fakeContent().refuse("vesk", c.command, c.reason); });
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(TempFolder::contents(f.savePath("save.json")), "[1]");
        EXPECT_TRUE(f.journal().lines.empty());
    }
}

TEST(BridgeRefusals, SaveTheEngineCannotWriteNamesTheReasonOnItsOwnLineInDebugMode)
{
    // The fixture's "1" is what brings the second line: the same refusal in the test above, with a
    // default fixture, gives only the first.
    AppDelegateFixture f("1");
    const auto o = afterLaunch(f, [&] {
        f.platform.fakeEngine.view->fakeContent().refuse("vesk", "save", "JSON.stringify cannot serialize cyclic structures.");
    });
    EXPECT_EQ(o.err, "[native] save ignored: no json string\n"
                     "[native] save: the engine says: JSON.stringify cannot serialize cyclic structures.\n");
}

TEST(BridgeRefusals, LoneSurrogatesCrossAsEscapesInSavesAndReplacementsInLines)
{
    AppDelegateFixture f;
    const std::string lone = "\xED\xA0\xBD"; // U+D83D as the JSON reader keeps it
    const auto o = afterLaunch(f, [&] {
        // The two saves take different routes: here json is a string that already holds JSON text,
        // in the next post it is a value still to be written out. Both must end with the surrogate
        // as an escape.
        f.post(message({{"cmd", "save"}, {"json", "{\"s\":\"" + lone + "\"}"}}));
        f.post(message({{"cmd", "save"}, {"json", message({{"t", "a" + lone}})}}));
        f.post(message({{"cmd", "log"}, {"msg", "raw " + lone}}));
    });
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, "[game] raw \xEF\xBF\xBD\n");
    // The second save moves the first to the .bak file, so one run can check both; the order of
    // the posts decides which file holds which.
    EXPECT_EQ(TempFolder::contents(f.savePath("save.json.bak")), R"({"s":"\ud83d"})");
    EXPECT_EQ(TempFolder::contents(f.savePath("save.json")), R"({"t":"a\ud83d"})");
}

TEST(BridgeRefusals, LinkTheDesktopDoesNotOpenIsReported)
{
    const struct {
        std::string url;
        std::optional<std::string> launchFailure;
        // True whenever the toolkit was asked, even if the launch then failed; false only for
        // links refused for their length before that.
        bool handedOver;
        std::string err;
    } cases[] = {
        {"https://example.org/", std::nullopt, true, ""},
        {"https://example.org/", "No application is registered as handling this file", true,
         "[native] openURL failed: No application is registered as handling this file\n"},
        {"https://example.org/?" + std::string(131071 - 21, 'a'), std::nullopt, true, ""},
        {"https://example.org/?" + std::string(131072 - 21, 'a'), std::nullopt, false,
         "[native] openURL failed: the link is too long to open (131072 bytes, limit 131071)\n"},
        {"https://example.org/?" + std::string(10 << 20, 'a'), std::nullopt, false,
         "[native] openURL failed: the link is too long to open (10485781 bytes, limit 131071)\n"},
    };
    for (const auto& c : cases) {
        AppDelegateFixture f;
        f.platform.fakeToolkit.launchFailure = c.launchFailure;
        const auto o = afterLaunch(f, [&] { f.post(message({{"cmd", "openURL"}, {"url", c.url}})); });
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(f.journal().contains("toolkit.openURL " + c.url), c.handedOver);
    }
}

TEST(BridgeRefusals, PageTextLevelAndUrlCannotForgeLines)
{
    AppDelegateFixture f;
    const auto o = afterLaunch(f, [&] {
        f.post(message({{"cmd", "log"}, {"level", "warn\n[native] x"}, {"msg", "a\r\n[native] quit\x1b]52;c;AA==\x07"}}));
        f.post(message({{"cmd", "openURL"}, {"url", "http://a/\n[native] b"}}));
        f.post(message({{"cmd", "log"}, {"msg", "plain \xE2\x9C\x93 text\ttab"}}));
    });
    EXPECT_EQ(o.out, "[game] warn\\n[native] x: a\\r\\n[native] quit\\u001b]52;c;AA==\\u0007\n"
                     "[game] plain \xE2\x9C\x93 text\ttab\n");
    EXPECT_EQ(o.err, "[native] openURL ignored (https only): http://a/\\n[native] b\n");
}

} // namespace

namespace {

TEST(BridgeRefusals, SaveMembersLeftOutAreNamed)
{
    const struct {
        JsonValue body;
        // The path of what was left out, as the engine side reports it beside the body. It is
        // printed only for a save and only when it lies under json, so the last two cases expect
        // silence.
        std::string where;
        std::string err;
    } cases[] = {
        {message({{"cmd", "save"}, {"json", message({})}}), "json.big", "[native] save: json.big left out (undefined or a BigInt has no JSON form)\n"},
        {message({{"cmd", "save"}, {"json", message({})}}), "json.a[2] and 3 more",
         "[native] save: json.a[2] and 3 more left out (undefined or a BigInt has no JSON form)\n"},
        {message({{"cmd", "save"}, {"json", "{}"}}), "extra.x", ""},
        {message({{"cmd", "log"}, {"msg", message({})}}), "msg.x", ""},
    };
    for (const auto& c : cases) {
        AppDelegateFixture f;
        const auto o = afterLaunch(f, [&] { f.platform.fakeEngine.view->fakeContent().postLeavingOut("vesk", c.body, c.where); });
        EXPECT_EQ(o.err, c.err);
    }
    // The save itself is still written, as JSON.stringify would write it.
    AppDelegateFixture f;
    afterLaunch(f, [&] { f.platform.fakeEngine.view->fakeContent().postLeavingOut("vesk", cases[0].body, "json.big"); });
    EXPECT_EQ(TempFolder::contents(f.savePath("save.json")), "{}");
}

} // namespace
