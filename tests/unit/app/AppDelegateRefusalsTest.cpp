// Nothing the page sends is lost without a line: values that cannot cross,
// lone surrogates, links the desktop does not open, control characters.
#include <functional>

#include <gtest/gtest.h>

#include "tests/unit/app/AppDelegateFixture.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// A save is stored whole or not at all: what JSON.stringify refuses, and what
// would take unbounded work, leaves the stored save as it was.
TEST(BridgeRefusals, SaveValueIsStoredWholeOrRefusedWithOneLine)
{
    using Node = fake::PageData::Node;
    using Kind = fake::PageData::Kind;
    // json builds the save value inside the PageData that the loop passes in, so rows share no
    // nodes. An empty reason beside an empty stored, as in the last row, means that debug mode has
    // nothing to add to the refusal line.
    const struct {
        const char* name;
        std::function<Node*(fake::PageData&)> json;
        std::string stored; // empty: refused
        std::string reason; // the engine's words in debug mode, if any
    } cases[] = {
        {"cycle", [](fake::PageData& d) { Node* o = d.object(); return d.put(d.put(o, d.from(1), "level"), o, "self"); }, "",
         "JSON.stringify cannot serialize cyclic structures."},
        {"cycle through an array",
         [](fake::PageData& d) { Node* a = d.array(); Node* o = d.put(d.object(), a, "list"); d.put(a, o); return o; },
         "", "JSON.stringify cannot serialize cyclic structures."},
        {"10,001 levels", [](fake::PageData& d) { return d.nested(10001, d.from(1)); }, "",
         "the value is nested deeper than 10000 levels"},
        {"10,000 levels", [](fake::PageData& d) { return d.nested(10000, d.from(1)); },
         std::string(10000, '[') + "1" + std::string(10000, ']'), ""},
        {"one object under two members",
         [](fake::PageData& d) { Node* x = d.from(message({{"v", 1}})); return d.put(d.put(d.object(), x, "a"), x, "b"); },
         R"({"a":{"v":1},"b":{"v":1}})", ""},
        {"undefined members",
         [](fake::PageData& d) {
             // In an array, undefined keeps its place as null, so later items do not shift; as an
             // object member it vanishes together with its key. Here list becomes [null] and
             // "gone" leaves no trace.
             Node* list = d.put(d.array(), d.undefined());
             return d.put(d.put(d.object(), d.undefined(), "gone"), list, "list");
         },
         R"({"list":[null]})", ""},
        // Kinds the engine may hand over some day: JSON.stringify's rules, and
        // a kind the walk does not know refuses the save, never drops a member.
        {"a BigInt member", [](fake::PageData& d) { return d.put(d.object(), d.leaf(Kind::bigint, "1"), "a"); }, "",
         "JSON.stringify cannot serialize BigInt."},
        {"a BigInt deep inside",
         [](fake::PageData& d) {
             // Builds {"list":[1,{"b":[2n]}]}. The BigInt sits inside four containers and after an
             // item that could be written, so a walk that stored what it had so far would show up
             // here.
             Node* inner = d.put(d.object(), d.put(d.array(), d.leaf(Kind::bigint, "2")), "b");
             return d.put(d.object(), d.put(d.put(d.array(), d.from(1)), inner), "list");
         },
         "", "JSON.stringify cannot serialize BigInt."},
        {"functions and symbols",
         [](fake::PageData& d) {
             // Functions and symbols follow the rule for undefined: the two array places turn into
             // null, while the members "f" and "s" go away with their keys. That leaves "l" and
             // "n".
             Node* list = d.put(d.put(d.array(), d.leaf(Kind::function, "function () {}")), d.leaf(Kind::symbol, "Symbol(s)"));
             Node* o = d.put(d.object(), d.leaf(Kind::function, "function f() {}"), "f");
             return d.put(d.put(d.put(o, d.leaf(Kind::symbol, "Symbol(t)"), "s"), list, "l"), d.from(1), "n");
         },
         R"({"l":[null,null],"n":1})", ""},
        {"a kind the walk does not know",
         [](fake::PageData& d) { return d.put(d.put(d.object(), d.from(1), "a"), d.leaf(Kind::other, "?"), "b"); }, "",
         "the value holds a kind of value that has no JSON form"},
        {"a BigInt as the save", [](fake::PageData& d) { return d.leaf(Kind::bigint, "3"); }, "", ""},
    };
    for (const auto& c : cases) {
        // Debug mode is on because the engine's reason is written only then.
        AppDelegateFixture f("1");
        // An older save is put in place first. Without it, a refusal could not be told from a save
        // that emptied or removed the file. ASSERT stops the test if the seed itself cannot be
        // read back.
        ASSERT_TRUE(TempFolder::contents(f.folder.write("saves/save.json", "[1]")));
        fake::PageData data;
        // The message is {"cmd":"save","json":value}, put together from nodes so that json can be
        // a cycle or a BigInt.
        Node* body = data.put(data.put(data.object(), data.from("save"), "cmd"), c.json(data), "json");
        const auto o = afterLaunch(f, [&] { f.platform.fakeEngine.view->fakeContent().post("vesk", fake::FakePageValue(body)); });
        if (c.stored.empty()) {
            // The whole of stderr is compared, so a second refusal line or an unexpected reason
            // fails as well.
            EXPECT_EQ(o.err, "[native] save ignored: no json string\n" +
                                 (c.reason.empty() ? "" : "[native] save: the engine says: " + c.reason + "\n"))
                << c.name;
            EXPECT_EQ(TempFolder::contents(f.savePath("save.json")), "[1]") << c.name;
        } else {
            EXPECT_EQ(o.err, "") << c.name;
            EXPECT_EQ(TempFolder::contents(f.savePath("save.json")), c.stored) << c.name;
        }
    }
}

TEST(BridgeRefusals, SaveTheBridgeScriptCouldNotWriteNamesTheReasonInDebugModeOnly)
{
    for (const char* debug : {"1", "0"}) {
        AppDelegateFixture f(debug);
        const auto o = afterLaunch(f, [&] {
            // There is no json member at all, so the error member is what explains the refusal.
            f.post(message({{"cmd", "save"}, {"error", "JSON.stringify cannot serialize BigInt."}}));
            // json is present but is a number: the save is refused with the same line, yet its
            // error is not quoted. Two messages therefore give three lines in debug mode and two
            // without it.
            f.post(message({{"cmd", "save"}, {"json", 42}, {"error", "not used: json is there"}}));
        });
        EXPECT_EQ(o.err, std::string(debug) == "1" ? "[native] save ignored: no json string\n"
                                                     "[native] save: the engine says: JSON.stringify cannot serialize BigInt.\n"
                                                     "[native] save ignored: no json string\n"
                                                   : "[native] save ignored: no json string\n"
                                                     "[native] save ignored: no json string\n");
        EXPECT_FALSE(TempFolder::contents(f.savePath("save.json")));
    }
}

// Texts are read whatever they hold, and a message without a string "cmd" is
// dropped before anything else of it is read.
TEST(BridgeRefusals, AnyValueBecomesTextAndMalformedMessagesCostNothing)
{
    using Node = fake::PageData::Node;
    // The table below keeps raw pointers to nodes made by d, so d has to stay in scope until the
    // loop is done.
    fake::PageData d;
    Node* cyclic = d.object();
    // cyclic is {"name":"x","msg":cyclic}. Turning it into text must not follow the members, or it
    // would not come to an end.
    d.put(d.put(cyclic, d.from("x"), "name"), cyclic, "msg");
    auto withCmd = [&](Node* cmd, std::string key, Node* value) { return d.put(d.put(d.object(), cmd, "cmd"), value, key); };
    // reads shows how far a message was looked into. With 1, cmd turned out not to be a string and
    // the rest was left alone, even a cycle or 10,001 levels. With 0, the body is an array and not
    // even cmd was read.
    const struct {
        Node* body;
        std::string out, err;
        int reads; // members read in all; -1: not counted
    } cases[] = {
        {withCmd(d.from("log"), "msg", cyclic), "[game] [object Object]\n", "", 5},
        {withCmd(d.from("log"), "msg", d.nested(10001, d.from(0))), "[game] [object Array]\n", "", -1},
        {withCmd(d.from("log"), "msg", d.undefined()), "[game] \n", "", 3},
        {withCmd(d.from("log"), "msg", d.leaf(fake::PageData::Kind::bigint, "10")), "[game] 10\n", "", 3},
        {withCmd(d.from("log"), "msg", d.leaf(fake::PageData::Kind::symbol, "Symbol(q)")), "[game] Symbol(q)\n", "", 3},
        {withCmd(d.from("openURL"), "url", cyclic), "", "[native] openURL ignored (https only): [object Object]\n", -1},
        {withCmd(d.from(1), "x", cyclic), "", "", 1},
        {withCmd(d.undefined(), "msg", d.nested(10001, d.from(0))), "", "", 1},
        {d.nested(3, cyclic), "", "", 0},
    };
    for (const auto& c : cases) {
        AppDelegateFixture f;
        // The value has a name, instead of being built inside the call, so that its read counter
        // can be checked after the post.
        fake::FakePageValue body(c.body);
        const auto o = afterLaunch(f, [&] { f.platform.fakeEngine.view->fakeContent().post("vesk", body); });
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
        // This test also keeps -1 out of the cast below, which would turn it into a huge unsigned
        // count.
        if (c.reads >= 0) {
            EXPECT_EQ(*body.reads, static_cast<std::size_t>(c.reads)) << c.out << c.err;
        }
    }
}

TEST(BridgeRefusals, LoneSurrogatesCrossAsEscapesInSavesAndReplacementsInLines)
{
    AppDelegateFixture f;
    // A high surrogate without its low half. The bits of 0xD83D, 1101 100000 111101, fill the
    // three-byte pattern as ED A0 BD, a sequence that valid UTF-8 does not allow.
    const std::string lone = "\xED\xA0\xBD"; // U+D83D as the JSON reader keeps it
    const auto o = afterLaunch(f, [&] {
        // The two saves arrive in different forms: this json is already a string, the next is an
        // object that still has to be turned into JSON. Both must end up with the same escape.
        f.post(message({{"cmd", "save"}, {"json", "{\"s\":\"" + lone + "\"}"}}));
        f.post(message({{"cmd", "save"}, {"json", message({{"t", "a" + lone}})}}));
        f.post(message({{"cmd", "log"}, {"msg", "raw " + lone}}));
    });
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, "[game] raw \xEF\xBF\xBD\n");
    // The second save moved the first one to save.json.bak, so both results can be checked after a
    // single launch.
    EXPECT_EQ(TempFolder::contents(f.savePath("save.json.bak")), R"({"s":"\ud83d"})");
    EXPECT_EQ(TempFolder::contents(f.savePath("save.json")), R"({"t":"a\ud83d"})");
}

TEST(BridgeRefusals, LinkTheDesktopDoesNotOpenIsReported)
{
    const struct {
        std::string url;
        std::optional<std::string> launchFailure;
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
        // Comparing with handedOver checks both directions: an accepted link reaches the toolkit
        // unshortened, and one that is too long does not reach it.
        EXPECT_EQ(f.journal().contains("toolkit.openURL " + c.url), c.handedOver);
    }
}

TEST(BridgeRefusals, PageTextLevelAndUrlCannotForgeLines)
{
    AppDelegateFixture f;
    const auto o = afterLaunch(f, [&] {
        // Both level and msg carry a line feed followed by "[native]", which would look like a
        // line of the program's own if it were written raw. The escape and bell characters around
        // "]52" would be acted on by a terminal.
        f.post(message({{"cmd", "log"}, {"level", "warn\n[native] x"}, {"msg", "a\r\n[native] quit\x1b]52;c;AA==\x07"}}));
        // An http link is refused, and the refusal quotes it, so the same escaping is needed on
        // stderr.
        f.post(message({{"cmd", "openURL"}, {"url", "http://a/\n[native] b"}}));
        // The tab and the three-byte check mark must come through unchanged: escaping is for
        // control characters other than tab, not for everything outside ASCII.
        f.post(message({{"cmd", "log"}, {"msg", "plain \xE2\x9C\x93 text\ttab"}}));
    });
    EXPECT_EQ(o.out, "[game] warn\\n[native] x: a\\r\\n[native] quit\\u001b]52;c;AA==\\u0007\n"
                     "[game] plain \xE2\x9C\x93 text\ttab\n");
    EXPECT_EQ(o.err, "[native] openURL ignored (https only): http://a/\\n[native] b\n");
}

} // namespace
