/*
 * Launches the app delegate on a fake platform and inspects what the launch left behind: the
 * delegate's fileServer, the fake engine's handler and configuration, and the journal, which lists
 * calls in order. VESK_FILE_SERVER is set before each launch. Stdout is captured around launches
 * and mostly thrown away, to keep their output out of the test's own.
 */
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

#include "main/game/GameFileServer.h"
#include "main/game/GameFiles.h"
#include "tests/unit/app/AppDelegateFixture.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

TEST(AppDelegateFileServer, StartsWithAFreshSecretBeforeTheWebView)
{
    ScopedEnvironment on("VESK_FILE_SERVER", "1");
    AppDelegateFixture one;
    AppDelegateFixture two;
    CaptureStdout();
    one.launch();
    two.launch();
    GetCapturedStdout();
    ASSERT_TRUE(one.delegate->fileServer);
    const auto first = std::dynamic_pointer_cast<GameFileServer>(one.platform.fakeEngine.serverHandler);
    const auto second = std::dynamic_pointer_cast<GameFileServer>(two.platform.fakeEngine.serverHandler);
    // The casts give null when the handler is of another type, so this stops the test before
    // secret() is called.
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->secret(), second->secret());
    const auto& lines = one.journal().lines;
    const auto server = std::find(lines.begin(), lines.end(), "engine.startLoopbackServer");
    // If the server was never started, find returns end(), which is less than no iterator here, so
    // the check fails then as well.
    EXPECT_LT(server, std::find(lines.begin(), lines.end(), "engine.createWebView"));
}

TEST(AppDelegateFileServer, TheWebProcessGetsTheRuleNotAListOfFiles)
{
    ScopedEnvironment on("VESK_FILE_SERVER", "1");
    AppDelegateFixture app;
    // Set after the fixture is built but before launch, so the expected root shows that the launch
    // itself reads it. The value is relative and ends in a slash; the rule must hold it absolute
    // and without the slash.
    ScopedEnvironment game("VESK_GAME_DIR", "relative/game/");
    CaptureStdout();
    app.launch();
    GetCapturedStdout();
    const auto& route = app.platform.fakeEngine.configuration.fastRoute;
    ASSERT_TRUE(route);
    // The web process works in another folder.
    EXPECT_EQ(route->rule.root, std::filesystem::current_path().string() + "/relative/game");
    EXPECT_EQ(route->rule.mediaExtensions, GameFiles::mediaExtensions());
    EXPECT_EQ(route->port, app.delegate->fileServer->port());
}

TEST(AppDelegateFileServer, WithoutTheServerTheGameStaysOnTheSchemeWithOneWarning)
{
    ScopedEnvironment on("VESK_FILE_SERVER", "1");
    AppDelegateFixture app;
    app.platform.fakeEngine.serverFailure = "Address family not supported";
    CaptureStdout();
    CaptureStderr();
    app.launch();
    GetCapturedStdout();
    // Comparing all of stderr proves there is one warning, with the engine's own failure text in
    // parentheses.
    EXPECT_EQ(GetCapturedStderr(),
              "[native] file server unavailable, game files stay on vesk:// (Address family not supported)\n");
    EXPECT_FALSE(app.delegate->fileServer);
    EXPECT_TRUE(app.platform.fakeEngine.configuration.schemeHandler);
    EXPECT_EQ(app.platform.fakeEngine.configuration.schemeName, "vesk");
}

TEST(AppDelegateFileServer, IsOnUnlessSwitchedOff)
{
    // The cast gives the list one element type, as nullptr alone would not deduce to const char*.
    // Even an empty value and "no" leave the server on; only "0" below turns it off.
    for (const char* value : {static_cast<const char*>(nullptr), "", "1", "no"}) {
        ScopedEnvironment set("VESK_FILE_SERVER", value);
        AppDelegateFixture app;
        CaptureStdout();
        app.launch();
        GetCapturedStdout();
        EXPECT_TRUE(app.delegate->fileServer) << (value ? value : "unset");
    }
    ScopedEnvironment off("VESK_FILE_SERVER", "0");
    AppDelegateFixture app;
    CaptureStdout();
    app.launch();
    GetCapturedStdout();
    EXPECT_FALSE(app.delegate->fileServer);
    // Switched off means the start is not even tried, unlike the failed start above.
    EXPECT_FALSE(app.journal().contains("engine.startLoopbackServer"));
}

} // namespace
