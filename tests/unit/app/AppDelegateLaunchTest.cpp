/*
 * Launches the app delegate on the platform double and checks what it asks of the toolkit, window,
 * web view and engine. The double writes those calls to a journal, which the tests compare or
 * search, while captured output gives the lines meant for the terminal. Time is moved by hand
 * through the fake toolkit, so the smoke test's limit is reached without waiting. Settings come
 * from environment variables that the fixture sets before it makes the delegate.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/unit/app/AppDelegateFixture.h"

using testing::ElementsAre;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

TEST(AppDelegateLaunch, ModesReadOnceAtConstruction)
{
    // Just "1" switches a mode on: the second row has debug "1" and smoke "true", and smoke stays
    // off; the third has debug "yes", which stays off too.
    const struct {
        const char* debug;
        const char* smoke;
        bool debugOn;
        bool smokeOn;
    } cases[] = {{nullptr, nullptr, false, false}, {"1", "true", true, false}, {"yes", "1", false, true}};
    for (const auto& c : cases) {
        // The modes are read while the fixture constructs the delegate, so each row needs a new
        // fixture.
        AppDelegateFixture f(c.debug, c.smoke);
        EXPECT_EQ(f.delegate->debug, c.debugOn);
        EXPECT_EQ(f.delegate->smoke, c.smokeOn);
        EXPECT_EQ(f.delegate->saves.dir, f.folder.path() + "/saves");
        EXPECT_TRUE(f.delegate->gameVisible);
        EXPECT_FALSE(f.delegate->terminating);
    }
}

TEST(AppDelegateLaunch, BuildsWindowThenLoadsAndWritesStartLine)
{
    AppDelegateFixture f;
    CaptureStdout();
    f.launch();
    const std::string out = GetCapturedStdout();

    EXPECT_EQ(out, "[native] Korrowan 1.2.3 \u00B7 game: " + f.folder.path() + "/game \u00B7 saves: " +
                       f.folder.path() + "/saves\n");
    // ElementsAre compares order as well as content, so a call added to the launch, or moved
    // within it, fails here. In this order the message handler and the user scripts are in place
    // before the web view is created, and the page is loaded once the view is in a shown window.
    EXPECT_THAT(f.journal().lines,
                ElementsAre("toolkit.setMainMenu", "toolkit.createWindow 1600x1000", "window.setTitle Korrowan",
                            "window.setMinContentSize 960x600", "window.setBackground rgba(5,6,7,1)", "window.center",
                            "window.setFrameAutosaveName OstrevaineMainWindow", "engine.startLoopbackServer",
                            "content.addMessageHandler vesk",
                            "content.removeAllUserScripts", "content.addUserScript start main",
                            "content.addUserScript end main", "content.addUserScript start all", "content.addUserScript start all",
                            "content.addUserScript start all", "engine.createWebView", "view.setDebug false",
                            "view.setAllowsMagnification false", "view.setAllowsBackForwardGestures false",
                            "view.setDrawsBackground false", "view.setUnderPageBackground rgba(5,6,7,1)",
                            "window.setContent", "window.show front", "window.makeFirstResponder",
                            "view.load vesk://game/index.html 60", "audio.watch",
                            // The updater's first check and its daily timer.
                            "toolkit.schedule 8", "toolkit.schedule 86400", "toolkit.activate"));

    // The journal's createWebView line carries no settings, so they are read from the
    // configuration the fake engine kept. The scheme has to match the one in the address loaded
    // above.
    const auto& configuration = f.platform.fakeEngine.configuration;
    EXPECT_EQ(configuration.schemeName, "vesk");
    EXPECT_TRUE(configuration.schemeHandler);
    EXPECT_TRUE(configuration.persistentDataStore);
    EXPECT_FALSE(configuration.mediaPlaybackRequiresUserAction);
    EXPECT_FALSE(configuration.developerExtras);
}

TEST(AppDelegateLaunch, SmokeModeShowsBehindAndTimesOutAfterFortySeconds)
{
    AppDelegateFixture f(nullptr, "1");
    CaptureStdout();
    f.launch();
    GetCapturedStdout();
    EXPECT_TRUE(f.journal().contains("window.show back"));
    EXPECT_FALSE(f.journal().contains("toolkit.activate"));
    EXPECT_FALSE(f.journal().contains("toolkit.schedule 8")); // the updater is not started

    // The two steps stand on either side of the limit: 39.9 s is too early, and 0.2 s more makes
    // 40.1 s.
    f.platform.fakeToolkit.advance(39.9);
    EXPECT_FALSE(f.platform.fakeToolkit.exitStatus);

    CaptureStderr();
    f.platform.fakeToolkit.advance(0.2);
    EXPECT_EQ(GetCapturedStderr(), "[native] smoke test: no 'ready' within 40 s\n");
    EXPECT_EQ(f.platform.fakeToolkit.exitStatus, 1);
}

TEST(AppDelegateLaunch, SmokeReadyPassesWithReadyLineLast)
{
    AppDelegateFixture f(nullptr, "1");
    CaptureStdout();
    f.launch();
    f.post(message({{"cmd", "ready"}}));
    const std::string out = GetCapturedStdout();

    // The capture began before the launch, so the start line is in it as well; just the end is
    // compared.
    EXPECT_TRUE(out.ends_with("[game] ready\n[native] smoke test passed\n")) << out;
    EXPECT_EQ(f.platform.fakeToolkit.exitStatus, 0);
    EXPECT_FALSE(f.journal().contains("window.toggleFullScreen"));
}

TEST(AppDelegateLaunch, StartLineEvenWhenGameFolderIsMissing)
{
    AppDelegateFixture f;
    // The fixture has already set this variable and made the delegate, so the new value counts
    // because the game folder is looked up at launch, unlike the modes. The trailing slash is gone
    // in the line printed below.
    ScopedEnvironment game("VESK_GAME_DIR", "/no/such/folder/");
    CaptureStdout();
    f.launch();
    EXPECT_EQ(GetCapturedStdout(),
              "[native] Korrowan 1.2.3 \u00B7 game: /no/such/folder \u00B7 saves: " + f.folder.path() + "/saves\n");
}

TEST(AppDelegateWindow, ContentSizeForVisibleArea)
{
    // Width is 1.6 times height, then rounded: a height of 998 gives 1596.8, so 1597. The size
    // stops at 1600x1000 for a large area and at 960x600 for a small one, even where that is
    // larger than the area, as with 800x575. With no area known, the largest size is used.
    const struct {
        std::optional<platform::Rect> area;
        platform::Size size;
    } cases[] = {
        {platform::Rect{0, 0, 1920, 1055}, {1559, 974}}, {platform::Rect{0, 0, 1920, 1080}, {1597, 998}},
        {platform::Rect{0, 0, 2560, 1415}, {1600, 1000}}, {platform::Rect{0, 0, 1280, 775}, {1133, 708}},
        {platform::Rect{0, 0, 800, 575}, {960, 600}},     {std::nullopt, {1600, 1000}},
    };
    for (const auto& c : cases) {
        const auto size = AppDelegate::contentSize(c.area);
        EXPECT_EQ(size, c.size) << (c.area ? c.area->width : 0) << "x" << (c.area ? c.area->height : 0) << " gave "
                                << size.width << "x" << size.height;
    }
}

// The counterpart of the default launch, where the same two settings are off.
TEST(AppDelegateWindow, DebugModeEnablesDeveloperExtras)
{
    AppDelegateFixture f("1");
    CaptureStdout();
    f.launch();
    GetCapturedStdout();
    EXPECT_TRUE(f.platform.fakeEngine.configuration.developerExtras);
    EXPECT_TRUE(f.journal().contains("view.setDebug true"));
}
