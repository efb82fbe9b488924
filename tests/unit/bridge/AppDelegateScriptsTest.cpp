#include <algorithm>

#include <gtest/gtest.h>
#include <jsc/jsc.h>
#include <random>

#include "main/game/GameFileServer.h"
#include "tests/unit/app/AppDelegateFixture.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Splits at each newline and keeps empty parts, so "a\n" gives "a" and "". The script tests count
// lines from the front and the back and need the blank ones kept.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

// Evaluates a JavaScript literal with JavaScriptCore and returns its string value.
class JavaScript {
public:
    // One context serves every evaluation of the object and is released with it, so each call has
    // to leave it as it found it.
    JavaScript() : context_(jsc_context_new()) {}
    ~JavaScript() { g_object_unref(context_); }
    // Gives nothing when the literal throws or isn't a string, which lets the caller tell a broken
    // literal from an empty text.
    std::optional<std::string> stringValue(const std::string& literal)
    {
        JSCValue* value = jsc_context_evaluate(context_, literal.c_str(), static_cast<gssize>(literal.size()));
        std::optional<std::string> out;
        if (!jsc_context_get_exception(context_) && jsc_value_is_string(value)) {
            // JSC hands strings out as UTF-8 text.
            char* text = jsc_value_to_string(value);
            // Copies the text before the C string is freed. The copy ends at the first NUL.
            out = text;
            g_free(text);
        }
        // An exception stays on the context until it is cleared; left there, it would make every
        // later call look like a failure.
        jsc_context_clear_exception(context_);
        g_object_unref(value);
        return out;
    }

private:
    JSCContext* context_;
};

// Appends one code point as UTF-8 in one to four bytes. For example, U+2028 takes the three-byte
// branch and gives E2 80 A8. Nothing is checked here: the caller must keep surrogates and values
// above 0x10FFFF out.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) out.push_back(static_cast<char>(c));
    else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // U+1F600 shows the four-byte split: the shifts by 18, 12, 6 and 0 give F0 9F 98 80.
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

TEST(JsString, Cases)
{
    const struct {
        std::string text;
        std::string literal;
    } cases[] = {
        {"", "\"\""},
        {"a'b\"c\n\u2028", "\"a'b\\\"c\\n\\u2028\""},
        {"a/b", "\"a\\/b\""},
        {"x\u2029y", "\"x\\u2029y\""},
        {"\\", "\"\\\\\""},
        {"\b\f\r\t", "\"\\b\\f\\r\\t\""},
        {std::string("\x01\x1f", 2) + std::string(1, '\0'), "\"\\u0001\\u001f\\u0000\""},
        {"é✓😀", "\"é✓😀\""},
        {"pause", "\"pause\""},
    };
    for (const auto& c : cases) EXPECT_EQ(AppDelegate::jsString(c.text), c.literal);
    // The literal the self-test quotes is sixteen characters long.
    EXPECT_EQ(AppDelegate::jsString("a'b\"c\n\u2028").size(), 16u);
}

TEST(JsString, EvaluatesBackToTheSameText)
{
    JavaScript js;
    // The seed is fixed, so every run makes the same texts and a failure can be repeated.
    std::mt19937 random(20261216);
    // Weighted towards characters that quoting could get wrong: quotes, the backslash, controls,
    // line separators, template signs and the edges of the code point range.
    const char32_t pool[] = {U'a', U'Z', U'0', U' ', U'"', U'\'', U'\\', U'/', U'\n', U'\r', U'\t', U'\b',
                             U'\f', 0x00,  0x01,  0x1F,  0x7F,  0x85,   0xA0,  0x2028, 0x2029, U'é', U'✓',
                             0xFEFF, 0x1F600, 0x10FFFF, U'<', U'>', U'`', U'$', U'{', U'}'};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i) {
            // The pool has 32 entries and the pick runs from 0 to 32; the one index past the end
            // stands for a random code point.
            const auto pick = random() % (sizeof pool / sizeof pool[0] + 1);
            // Now and then any code point outside the surrogates.
            char32_t c = pick < sizeof pool / sizeof pool[0] ? pool[pick] : static_cast<char32_t>(random() % 0x110000);
            // Surrogates have no valid UTF-8 form, so the replacement character takes their place.
            if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
            appendUtf8(text, c);
        }
        // JSC strings end at NUL through its C API, so compare up to it.
        const auto value = js.stringValue(AppDelegate::jsString(text));
        ASSERT_TRUE(value) << AppDelegate::jsString(text);
        // Without a NUL in the text, find gives npos and substr returns all of it, so both cases
        // share this line.
        EXPECT_EQ(*value, text.substr(0, text.find('\0')));
    }
}

TEST(BridgeScript, NoSaveEmbedsNull)
{
    const auto script = lines(AppDelegate::bridgeScript(std::nullopt, "0.1.0", false));
    // Stops the test here if the script is short, because the checks below index into it from both
    // ends.
    ASSERT_GT(script.size(), 19u);
    EXPECT_EQ(script[0], "(function () {");
    EXPECT_EQ(script[2], "  var raw = null;");
    EXPECT_NE(std::find(script.begin(), script.end(), "    platform: 'linux',"), script.end());
    EXPECT_NE(std::find(script.begin(), script.end(), "    appVersion: \"0.1.0\","), script.end());
    EXPECT_EQ(script[script.size() - 2],
              "  document.addEventListener('contextmenu', function (e) { e.preventDefault(); }, true);");
    EXPECT_EQ(script.back(), "})();");
}

TEST(BridgeScript, SaveIsEmbeddedAsStringLiteral)
{
    const auto script = lines(AppDelegate::bridgeScript(std::string("{\"a\":1}"), "0.1.0", false));
    // The save's JSON is quoted once more, as a JavaScript string, so its own quotes arrive
    // escaped. It sits on the same line as the null of a missing save.
    EXPECT_EQ(script[2], "  var raw = \"{\\\"a\\\":1}\";");
}

TEST(BridgeScript, DebugModeLeavesTheContextMenuLineBlank)
{
    const auto script = lines(AppDelegate::bridgeScript(std::nullopt, "0.1.0", true));
    // In debug mode the page's context menu stays usable. The line keeps its indent and its place,
    // second from the end.
    EXPECT_EQ(script[script.size() - 2], "  ");
}

TEST(BridgeScript, RunsAndExposesTheSave)
{
    // The whole script runs in a bare JavaScript context with a stand-in window.
    JSCContext* context = jsc_context_new();
    const std::string prelude = "var window = { addEventListener: function () {} };"
                                "var document = { addEventListener: function () {} };";
    // The line separator inside the save must survive quoting, JavaScript and JSON parsing
    // unchanged, and the joined result below ends with it.
    const std::string save = "{\"a\":1,\"s\":\"x\u2028y\"}";
    const std::string source = prelude + AppDelegate::bridgeScript(save, "2.0.0", false) +
                               ";[window.VeskNative.platform, window.VeskNative.appVersion,"
                               " window.VeskNative.initialSave.a, window.VeskNative.initialSave.s].join('|')";
    JSCValue* value = jsc_context_evaluate(context, source.c_str(), -1);
    char* text = jsc_value_to_string(value);
    EXPECT_EQ(std::string(text), "linux|2.0.0|1|x\u2028y");
    g_free(text);
    g_object_unref(value);
    g_object_unref(context);
}

// What VeskNative.post, and a post straight to the engine's handler, hand the
// engine, read in a real JavaScript engine with a stand-in handler: each
// command's members converted the way the page's own JSON.stringify and String
// see them, malformed messages never posted. The two scripts may run in
// either order.
TEST(BridgeScript, BothRoutesPassOnWhatEachCommandNeedsAsThePageSeesIt)
{
    const std::string prelude =
        "var posted = [];"
        "var window = { addEventListener: function () {},"
        "  webkit: { messageHandlers: { vesk: { postMessage: function (m) { posted.push(JSON.stringify(m)); } } } } };"
        "var document = { addEventListener: function () {} };";
    const std::string bridge = AppDelegate::bridgeScript(std::nullopt, "1.0", false);
    // Supplies two values that JSON.stringify can't handle: an object that contains itself, and
    // arrays nested as deeply as asked, which exhausts the stack at 200000 levels.
    const std::string helpers = ";var cyclic = { k: 1 }; cyclic.self = cyclic;"
                                "function deep(n) { var d = 0; for (var i = 0; i < n; i++) d = [d]; return d; }";
    // A save crosses as text: a string goes as it is, an object is stringified, and a failure
    // there becomes an "error" member. A log message never fails like that. Its BigInt turns into
    // text, and a cyclic or too deep value falls back to a short tag such as [object Object]. An
    // openURL value that isn't a string moves to "urlText", and mouseCapture accepts only a real
    // true, so 1 becomes false. Members a command has no use for are left out, even those that
    // couldn't be converted.
    const struct {
        // Pasted between the parentheses of the call as source code, which allows values that JSON
        // can't express, such as 1n, undefined or a getter that throws.
        std::string post;     // the argument posted
        std::string expected; // what reached the handler, as JSON; empty: nothing
    } cases[] = {
        {"{ cmd: 'save', json: { a: 1n } }", R"j({"cmd":"save","error":"JSON.stringify cannot serialize BigInt."})j"},
        {"{ cmd: 'save', json: { list: [1, { b: [2n] }] } }",
         R"j({"cmd":"save","error":"JSON.stringify cannot serialize BigInt."})j"},
        {"{ cmd: 'save', json: cyclic }", R"j({"cmd":"save","error":"JSON.stringify cannot serialize cyclic structures."})j"},
        {"{ cmd: 'save', json: { u: undefined, f: function () {}, l: [undefined, Symbol('s')], d: new Date(0) } }",
         R"j({"cmd":"save","json":"{\"l\":[null,null],\"d\":\"1970-01-01T00:00:00.000Z\"}"})j"},
        {"{ cmd: 'save', json: '{\"a\":1}', extra: function () {} }", R"j({"cmd":"save","json":"{\"a\":1}"})j"},
        {"{ cmd: 'save', json: 42 }", R"j({"cmd":"save"})j"},
        {"{ cmd: 'save', json: { toJSON: function () {} } }", R"j({"cmd":"save"})j"},
        {"{ cmd: 'save', error: 'why' }", R"j({"cmd":"save","error":"why"})j"},
        {"{ cmd: 'log', msg: 10n }", R"j({"cmd":"log","msg":"10"})j"},
        {"{ cmd: 'log', msg: NaN }", R"j({"cmd":"log","msg":"NaN"})j"},
        {"{ cmd: 'log', level: 'Warn', msg: cyclic }", R"j({"cmd":"log","level":"Warn","msg":"[object Object]"})j"},
        {"{ cmd: 'log', level: 3, msg: { a: 2n, s: Symbol('q') } }", R"j({"cmd":"log","msg":"{\"a\":\"2\"}"})j"},
        {"{ cmd: 'log', msg: Symbol('q') }", R"j({"cmd":"log","msg":"Symbol(q)"})j"},
        {"{ cmd: 'log', msg: undefined }", R"j({"cmd":"log"})j"},
        {"{ cmd: 'log', msg: deep(200000) }", R"j({"cmd":"log","msg":"[object Array]"})j"},
        {"{ cmd: 'openURL', url: { href: 'https://x/' } }", R"j({"cmd":"openURL","urlText":"{\"href\":\"https://x/\"}"})j"},
        {"{ cmd: 'openURL', url: 'https://x/' }", R"j({"cmd":"openURL","url":"https://x/"})j"},
        {"{ cmd: 'openURL', urlText: 't' }", R"j({"cmd":"openURL","urlText":"t"})j"},
        {"{ cmd: 'mouseCapture', on: 1 }", R"j({"cmd":"mouseCapture","on":false})j"},
        {"{ cmd: 'mouseCapture', on: true }", R"j({"cmd":"mouseCapture","on":true})j"},
        {"{ cmd: 'quit', x: cyclic }", R"j({"cmd":"quit"})j"},
        {"{ cmd: 'ready', f: function () {}, b: 1n, u: undefined }", R"j({"cmd":"ready"})j"},
        // The shell's own scripts' commands: plain members cross as they are, others are left out.
        {"{ cmd: 'pointerLock', on: true, f: function () {} }", R"j({"cmd":"pointerLock","on":true})j"},
        {"{ cmd: 'gamepadRumble', pad: 3, duration: 200, strong: 0.5, weak: 1, left: null, s: 'x', o: {}, b: 2n }",
         R"j({"cmd":"gamepadRumble","pad":3,"duration":200,"strong":0.5,"weak":1,"left":null,"s":"x"})j"},
        {"{ cmd: 1, x: cyclic }", ""},
        {"{ x: cyclic }", ""},
        {"[{ cmd: 'quit' }]", ""},
        {"'quit'", ""},
        {"null", ""},
        {"{ get cmd() { throw new Error('no'); } }", ""},
    };
    // Each order gets a context of its own, because both scripts change the window they run in.
    // The results must be the same either way.
    for (const bool channelFirst : {false, true}) {
        JSCContext* context = jsc_context_new();
        const std::string scripts = channelFirst ? AppDelegate::channelScript() + ";" + bridge
                                                 : bridge + ";" + AppDelegate::channelScript();
        const std::string all = prelude + scripts + helpers;
        JSCValue* ran = jsc_context_evaluate(context, all.c_str(), -1);
        // With a script that failed to load, every case below would fail for the wrong reason, so
        // the test stops here.
        ASSERT_FALSE(jsc_context_get_exception(context));
        g_object_unref(ran);
        // Runs one snippet and returns its result as text. It also expects that nothing was
        // thrown, so a bad message, even one whose getter throws, must not raise an error in the
        // page that posted it.
        auto run = [&](const std::string& code) {
            JSCValue* value = jsc_context_evaluate(context, code.c_str(), -1);
            EXPECT_FALSE(jsc_context_get_exception(context)) << code;
            jsc_context_clear_exception(context);
            char* text = jsc_value_to_string(value);
            std::string out = text;
            g_free(text);
            g_object_unref(value);
            return out;
        };
        // The bridge's own function and the engine's handler must behave alike, so pages that skip
        // the bridge get the same conversion.
        for (const char* route : {"window.VeskNative.post", "window.webkit.messageHandlers.vesk.postMessage"}) {
            // The list is emptied before each post. A message that went through both conversions
            // and arrived twice would show up as "twice", and one that was dropped gives the empty
            // string.
            for (const auto& c : cases)
                EXPECT_EQ(run("posted = []; " + std::string(route) + "(" + c.post + "); posted.length > 1 ? 'twice' : "
                              "posted.length ? posted[0] : ''"),
                          c.expected)
                    << route << "(" << c.post << ")" << (channelFirst ? ", channel script first" : "");
            // Too deep for the page's own JSON.stringify: refused with its reason.
            EXPECT_EQ(run("posted = []; " + std::string(route) +
                          "({ cmd: 'save', json: deep(200000) }); JSON.parse(posted[0]).error"),
                      "Maximum call stack size exceeded.")
                << route;
        }
        // Goes last, after run has released every value taken from this context.
        g_object_unref(context);
    }
}

TEST(StyleScript, Exact)
{
    // Compared letter by letter, so any edit to the style must be made here too. The script falls
    // back to the root element for a document that has no head.
    EXPECT_EQ(AppDelegate::styleScript(), "(function () {\n"
                                          "  var s = document.createElement('style');\n"
                                          "  s.textContent = 'html,body{overscroll-behavior:none;overflow:hidden}';\n"
                                          "  (document.head || document.documentElement).appendChild(s);\n"
                                          "})();");
}

TEST(UserScripts, InstalledWithTheStoredSave)
{
    AppDelegateFixture f;
    // Written before launch, as that is when the scripts are first built. The result of write
    // counts as true when it failed, hence the negation.
    ASSERT_TRUE(!SaveStore{f.folder.path() + "/saves"}.write("{\"level\":2}"));
    CaptureStdout();
    f.launch();
    GetCapturedStdout();
    const auto& scripts = f.platform.fakeEngine.view->fakeContent().scripts;
    // The order is fixed as well as the number, since the checks below go by index: bridge, style,
    // pointer lock, file server and channel script.
    ASSERT_EQ(scripts.size(), 5u);
    EXPECT_EQ(scripts[0].time, platform::InjectionTime::documentStart);
    EXPECT_TRUE(scripts[0].mainFrameOnly);
    EXPECT_EQ(lines(scripts[0].source)[2], "  var raw = \"{\\\"level\\\":2}\";");
    EXPECT_EQ(scripts[1].time, platform::InjectionTime::documentEnd);
    EXPECT_TRUE(scripts[1].mainFrameOnly);
    EXPECT_EQ(scripts[1].source, AppDelegate::styleScript());
    // The standard pointer lock reaches into same-origin frames; the bridge stays in the top one.
    EXPECT_EQ(scripts[2].time, platform::InjectionTime::documentStart);
    EXPECT_FALSE(scripts[2].mainFrameOnly);
    EXPECT_EQ(scripts[2].source, AppDelegate::pointerLockScript());
    // With the file server running, every frame reads routed loads by their game address.
    ASSERT_TRUE(f.delegate->fileServer);
    EXPECT_FALSE(scripts[3].mainFrameOnly);
    // The script depends on the server's port, so the expected text is made from the port of the
    // server that is actually running.
    EXPECT_EQ(scripts[3].source, GameFileServer::pageScript(f.delegate->fileServer->port()));
    // The engine's own handler converts in every frame; the save stays in the top one.
    EXPECT_EQ(scripts[4].time, platform::InjectionTime::documentStart);
    EXPECT_FALSE(scripts[4].mainFrameOnly);
    EXPECT_EQ(scripts[4].source, AppDelegate::channelScript());
    // This script reaches every frame, so the save must not be in it. The search uses the quoted
    // form, which is how the bridge script embeds a save.
    EXPECT_EQ(scripts[4].source.find(AppDelegate::jsString("{\"level\":2}")), std::string::npos);
}

TEST(Send, EvaluatesCommandAndLogsInDebugMode)
{
    AppDelegateFixture f("1");
    CaptureStdout();
    // Sent before launch, this command is logged and then lost.
    f.delegate->send("pause"); // no web view yet: only the line
    f.launch();
    f.delegate->send("pause");
    const std::string out = GetCapturedStdout();
    EXPECT_TRUE(out.starts_with("[native] \u2192 pause\n"));
    EXPECT_TRUE(out.ends_with("[native] \u2192 pause\n"));
    // Exactly one evaluation shows that the early command wasn't kept and replayed once the view
    // existed.
    ASSERT_EQ(f.platform.fakeEngine.view->evaluated.size(), 1u);
    EXPECT_EQ(f.platform.fakeEngine.view->evaluated[0], "window.VeskGame && window.VeskGame.command(\"pause\")");
}

TEST(Send, QuietOutsideDebugMode)
{
    AppDelegateFixture f;
    CaptureStdout();
    f.launch();
    GetCapturedStdout();
    CaptureStdout();
    // The fixture is built without debug mode, so the command must leave no line; launch's own
    // output was thrown away above.
    f.delegate->send("help");
    EXPECT_EQ(GetCapturedStdout(), "");
}
