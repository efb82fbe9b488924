/*
 * Posts messages to the launched shell as the page would and checks what each command does. Every
 * case builds a fresh fixture, launches it with its output kept apart, posts a JSON body and then
 * looks at stdout, stderr, the journal of calls on the fakes, the files on disk or the fake
 * window. Delayed effects happen only when the test advances the fake clock.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "tests/unit/app/AppDelegateFixture.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// Launches quietly, then posts `body` and returns what it wrote.
Output afterLaunchPost(AppDelegateFixture& f, const JsonValue& body)
{
    return afterLaunch(f, [&] { f.post(body); });
}

} // namespace

TEST(Bridge, MalformedMessagesAreDroppedSilently)
{
    // None of these is an object with a string under "cmd": a bare string, a number, an array,
    // null, an object without the member, and two whose member has the wrong type.
    const JsonValue cases[] = {
        JsonValue("save"), JsonValue(3), JsonValue(JsonValue::Array{JsonValue("cmd")}), JsonValue(),
        message({{"json", "{}"}}), message({{"cmd", 7}}), message({{"cmd", JsonValue()}}),
    };
    for (const auto& body : cases) {
        AppDelegateFixture f;
        const auto o = afterLaunchPost(f, body);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "");
        EXPECT_TRUE(f.journal().lines.empty());
    }
}

TEST(Bridge, UnknownAndWronglyCasedCommandsAreRefused)
{
    // Names match exactly, case included. The empty name is still a string, so it is reported as
    // unknown, whereas a missing one is dropped without a word.
    for (const char* name : {"Save", "READY", "fly", ""}) {
        AppDelegateFixture f;
        const auto o = afterLaunchPost(f, message({{"cmd", name}}));
        EXPECT_EQ(o.err, std::string("[native] unknown bridge command: ") + name + "\n");
        EXPECT_EQ(o.out, "");
    }
}

TEST(Bridge, SaveStringIsWrittenAndScriptsReinstalled)
{
    AppDelegateFixture f("1");
    const auto o = afterLaunchPost(f, message({{"cmd", "save"}, {"json", "{\"level\":3}"}}));
    // The count is the length of the stored text: {"level":3} is 11 characters.
    EXPECT_EQ(o.out, "[native] saved 11 bytes\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(TempFolder::contents(f.savePath("save.json")), "{\"level\":3}");
    // The next page load embeds the new save: the scripts are installed as it begins.
    platform::NavigationAction load;
    // Stands for the page's next load of the game address. Asking for the policy is the step at
    // which the scripts are built again, so the save just written gets in.
    load.url = "vesk://game/index.html";
    load.scheme = "vesk";
    f.delegate->decidePolicy(load);
    const auto& scripts = f.platform.fakeEngine.view->fakeContent().scripts;
    // Launch installs five scripts as well, so five here means that the old set was replaced and
    // not added to. The check also guards the index below.
    ASSERT_EQ(scripts.size(), 5u);
    EXPECT_NE(scripts[0].source.find("var raw = \"{\\\"level\\\":3}\";"), std::string::npos);
}

TEST(Bridge, SaveWithoutDebugWritesNoLine)
{
    AppDelegateFixture f;
    // An array is as good a save as an object at the top level.
    const auto o = afterLaunchPost(f, message({{"cmd", "save"}, {"json", "[1]"}}));
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(TempFolder::contents(f.savePath("save.json")), "[1]");
}

TEST(Bridge, SaveObjectIsSerialisedCompactly)
{
    AppDelegateFixture f;
    afterLaunchPost(f, message({{"cmd", "save"},
                                {"json", message({{"level", 3}, {"name", "a/b"}, {"pos", JsonValue::Array{1.5, -2}}})}}));
    // A save posted as an object comes out without spaces, with a slash written as \/ and whole
    // numbers without a decimal point.
    EXPECT_EQ(TempFolder::contents(f.savePath("save.json")), "{\"level\":3,\"name\":\"a\\/b\",\"pos\":[1.5,-2]}");
}

TEST(Bridge, RefusedSavesLogTheReasonAndKeepTheStoredSave)
{
    // Two refusals are told apart. A member that is missing or neither a string nor an object
    // never gets as far as parsing. A string is parsed and must hold an object or array, so "42"
    // is refused although it is valid JSON.
    const struct {
        JsonValue body;
        std::string err;
    } cases[] = {
        {message({{"cmd", "save"}}), "[native] save ignored: no json string\n"},
        {message({{"cmd", "save"}, {"json", 42}}), "[native] save ignored: no json string\n"},
        {message({{"cmd", "save"}, {"json", true}}), "[native] save ignored: no json string\n"},
        {message({{"cmd", "save"}, {"json", JsonValue()}}), "[native] save ignored: no json string\n"},
        {message({{"cmd", "save"}, {"json", "not json"}}),
         "[native] save ignored: save is not valid JSON (must be an object or array)\n"},
        {message({{"cmd", "save"}, {"json", "42"}}),
         "[native] save ignored: save is not valid JSON (must be an object or array)\n"},
    };
    for (const auto& c : cases) {
        AppDelegateFixture f("1");
        CaptureStdout();
        f.launch();
        // A good save goes in first, so that there is something the refused one could damage.
        f.post(message({{"cmd", "save"}, {"json", "{\"level\":1}"}}));
        GetCapturedStdout();
        // Drops what launch and the good save recorded, so any "content." entry found below comes
        // from the refused post.
        f.journal().lines.clear();
        CaptureStdout();
        CaptureStderr();
        f.post(c.body);
        EXPECT_EQ(GetCapturedStderr(), c.err);
        EXPECT_EQ(GetCapturedStdout(), "");
        EXPECT_EQ(TempFolder::contents(f.savePath("save.json")), "{\"level\":1}");
        EXPECT_TRUE(f.journal().startingWith("content.").empty()) << "scripts must stay as they were";
    }
}

TEST(Bridge, OpenURLOnlyForHttps)
{
    // The scheme is compared without regard to case, but https alone isn't enough: the address
    // with a space in it is refused too. A value that isn't a string is shown as its JSON text, so
    // 42 appears as such in the line.
    const struct {
        JsonValue url;
        bool opened;
        std::string shown;
    } cases[] = {
        {"https://example.org/x", true, ""},
        {"HTTPS://example.org/", true, ""},
        {"http://example.org/", false, "http://example.org/"},
        {"mailto:a@b.c", false, "mailto:a@b.c"},
        {"vesk://game/index.html", false, "vesk://game/index.html"},
        {"https://exa mple.org/", false, "https://exa mple.org/"},
        {"not a url", false, "not a url"},
        {42, false, "42"},
    };
    for (const auto& c : cases) {
        AppDelegateFixture f;
        const auto o = afterLaunchPost(f, message({{"cmd", "openURL"}, {"url", c.url}}));
        if (c.opened) {
            // The address goes to the toolkit as it was posted, capitals included.
            EXPECT_TRUE(f.journal().contains("toolkit.openURL " + c.url.asString()));
            EXPECT_EQ(o.err, "");
        } else {
            EXPECT_TRUE(f.journal().startingWith("toolkit.openURL").empty());
            EXPECT_EQ(o.err, "[native] openURL ignored (https only): " + c.shown + "\n");
        }
    }
    // Without a url member the line is still written, with nothing after the colon.
    AppDelegateFixture f;
    EXPECT_EQ(afterLaunchPost(f, message({{"cmd", "openURL"}})).err, "[native] openURL ignored (https only): \n");
}

TEST(Bridge, PageLogLevelsChooseStreamAndPrefix)
{
    // The level is folded to lower case before it is compared, so "Warn" prints as "warn".
    // Warnings and errors go to stderr. Info, log, a missing level and one that isn't a string
    // print without a level, while debug keeps its prefix on stdout. A message that isn't text is
    // written as compact JSON, and a missing one leaves the line empty.
    const struct {
        JsonValue body;
        std::string out;
        std::string err;
    } cases[] = {
        {message({{"cmd", "log"}, {"level", "warning"}, {"msg", "x"}}), "", "[game] warning: x\n"},
        {message({{"cmd", "log"}, {"level", "Warn"}, {"msg", "x"}}), "", "[game] warn: x\n"},
        {message({{"cmd", "log"}, {"level", "error"}, {"msg", "boom"}}), "", "[game] error: boom\n"},
        {message({{"cmd", "log"}, {"msg", "x"}}), "[game] x\n", ""},
        {message({{"cmd", "log"}, {"level", "INFO"}, {"msg", 7}}), "[game] 7\n", ""},
        {message({{"cmd", "log"}, {"level", "debug"}, {"msg", "d"}}), "[game] debug: d\n", ""},
        {message({{"cmd", "log"}, {"level", 5}, {"msg", "n"}}), "[game] n\n", ""},
        {message({{"cmd", "log"}, {"level", "log"}}), "[game] \n", ""},
        {message({{"cmd", "log"}, {"msg", JsonValue::Array{1, "a"}}}), "[game] [1,\"a\"]\n", ""},
    };
    for (const auto& c : cases) {
        AppDelegateFixture f;
        const auto o = afterLaunchPost(f, c.body);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
    }
}

TEST(Bridge, QuitAsksTheApplicationToTerminate)
{
    AppDelegateFixture f;
    afterLaunchPost(f, message({{"cmd", "quit"}}));
    // Compares the full list, so order matters: the request to terminate comes first, then the
    // page is told to flush its save, and a 0.2 second timer is set behind that.
    EXPECT_EQ(f.journal().lines,
              (std::vector<std::string>{"toolkit.terminate",
                                        "view.evaluate window.VeskGame && window.VeskGame.command(\"flushSave\")",
                                        "toolkit.schedule 0.2"}));
}

TEST(Bridge, ToggleFullscreenTogglesTheWindow)
{
    AppDelegateFixture f;
    afterLaunchPost(f, message({{"cmd", "toggleFullscreen"}}));
    EXPECT_TRUE(f.platform.fakeToolkit.window->fullScreen);
}

TEST(Bridge, MouseCaptureCreatesTheCaptureOnFirstUse)
{
    AppDelegateFixture f;
    const auto o = afterLaunchPost(f, message({{"cmd", "mouseCapture"}, {"on", true}}));
    EXPECT_EQ(o.out + o.err, "");
    MouseCapture* first = &f.delegate->mouse();
    // This message has no "on" member. Comparing addresses shows that it meets the same capture
    // object and not a new one, so whatever that object holds lasts from one message to the next.
    f.post(message({{"cmd", "mouseCapture"}}));
    EXPECT_EQ(first, &f.delegate->mouse());
}

TEST(Bridge, ReadyFocusesAndEntersFullScreenAfterADelay)
{
    AppDelegateFixture f;
    const auto o = afterLaunchPost(f, message({{"cmd", "ready"}}));
    EXPECT_EQ(o.out, "[game] ready\n");
    EXPECT_TRUE(f.journal().contains("window.makeFirstResponder"));
    EXPECT_TRUE(f.journal().contains("toolkit.schedule 0.1"));
    // Full screen must wait for the timer: nothing has changed until the fake clock has moved by
    // the 0.1 seconds scheduled above.
    EXPECT_FALSE(f.platform.fakeToolkit.window->fullScreen);
    f.platform.fakeToolkit.advance(0.1);
    EXPECT_TRUE(f.platform.fakeToolkit.window->fullScreen);
    // The status is an optional, so this says that no exit was asked for at all, not that the
    // status is zero.
    EXPECT_FALSE(f.platform.fakeToolkit.exitStatus);
}

TEST(Bridge, TheFirstReadyOfAJustInstalledVersionConfirmsIt)
{
    TempFolder temporary;
    const std::string marker = temporary / "zdupdate-X.ready";
    // Set before the fixture is built, so the variable is in place whenever the app reads it.
    ScopedEnvironment confirm("VESK_UPDATE_CONFIRM", marker.c_str());
    AppDelegateFixture f;
    afterLaunchPost(f, message({{"cmd", "ready"}}));
    // The marker holds the process id of the app that confirmed, here that of the test itself.
    EXPECT_EQ(TempFolder::contents(marker), std::to_string(::getpid()));
    // Removing the marker makes a second confirmation visible, since it would create the file
    // again.
    std::filesystem::remove(marker);
    CaptureStdout();
    f.post(message({{"cmd", "ready"}})); // a reload
    GetCapturedStdout();
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(Bridge, ReadyWhileHiddenPausesAndStillSchedulesFullScreen)
{
    AppDelegateFixture f("1");
    CaptureStdout();
    f.launch();
    // Set after launch and before ready, as if the player had switched away while the page was
    // loading.
    f.delegate->gameVisible = false;
    f.post(message({{"cmd", "ready"}}));
    // The pause must follow the ready line, because the page can act on it only once it has
    // reported itself ready.
    EXPECT_TRUE(GetCapturedStdout().ends_with("[game] ready\n[native] \u2192 pause\n"));
    EXPECT_EQ(f.platform.fakeEngine.view->evaluated.back(), "window.VeskGame && window.VeskGame.command(\"pause\")");
    f.platform.fakeToolkit.advance(0.1);
    EXPECT_TRUE(f.platform.fakeToolkit.window->fullScreen);
}

TEST(Bridge, ReadyInFullScreenOrTwiceNeverLeavesFullScreen)
{
    AppDelegateFixture f;
    afterLaunchPost(f, message({{"cmd", "ready"}}));
    CaptureStdout();
    f.post(message({{"cmd", "ready"}})); // a reload within the delay
    // Long enough for both delays to run out. If each ready simply toggled the window, the second
    // would undo the first and leave it out of full screen.
    f.platform.fakeToolkit.advance(0.2);
    EXPECT_TRUE(f.platform.fakeToolkit.window->fullScreen);
    // The other order: full screen is already on when ready arrives, and its delay must not switch
    // it off.
    f.post(message({{"cmd", "ready"}}));
    f.platform.fakeToolkit.advance(0.2);
    EXPECT_TRUE(f.platform.fakeToolkit.window->fullScreen);
    GetCapturedStdout();
}
