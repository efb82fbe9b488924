// The page's saves while they are written off the main thread: a quit, a
// page load or a smoke test's end waits for them, a refusal does not, and a
// burst keeps the newest and the one before it.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/unit/app/AppDelegateFixture.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// A save of exactly the largest size the shell stores.
std::string largestSave()
{
    // The wrapping takes 8 and 2 bytes, which leaves 5242870 of filler for a total of 5242880.
    const std::string head = R"({"big":")", tail = R"("})";
    return head + std::string(5 * 1024 * 1024 - head.size() - tail.size(), 'x') + tail;
}

// The save travels as a string inside the message, so a test can also send text that is not JSON.
JsonValue save(const std::string& text) { return message({{"cmd", "save"}, {"json", text}}); }

// Gives the index of the first such line, or -1 when there is none. Comparing two indexes shows
// which event came first.
std::ptrdiff_t position(const fake::Journal& journal, const std::string& line)
{
    const auto found = std::find(journal.lines.begin(), journal.lines.end(), line);
    return found == journal.lines.end() ? -1 : found - journal.lines.begin();
}

// The view does not own its delegate, so this works only after launch and while the fixture keeps
// the delegate alive.
platform::WebViewDelegate& viewDelegate(AppDelegateFixture& f) { return *f.platform.fakeEngine.view->delegate.lock(); }

// The page loading the game again (a reload, its own navigation).
platform::NavigationAction gameLoad()
{
    platform::NavigationAction load;
    load.url = "vesk://game/index.html";
    load.scheme = "vesk";
    return load;
}

TEST(Saves, AQuitWhileALargeSaveIsBeingWrittenKeepsIt)
{
    const std::string large = largestSave();
    // Four ways to end the program, each of which has to pass through the same wait for the save
    // being written.
    const struct {
        const char* name;
        std::function<void(AppDelegateFixture&)> quit;
    } cases[] = {
        {"page quit", [](AppDelegateFixture& f) { f.postOnly(message({{"cmd", "quit"}})); }},
        // The updater hands over to the new version through the same request.
        {"menu or updater", [](AppDelegateFixture& f) { f.platform.fakeToolkit.terminate(); }},
        {"window closed", [](AppDelegateFixture& f) { f.platform.fakeToolkit.closeWindow(); }},
        {"SIGTERM or the session ending", [](AppDelegateFixture& f) { f.platform.fakeToolkit.systemQuit(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppDelegateFixture f("1");
        const auto o = afterLaunch(f, [&] {
            // Posting leaves the write pending, so the quit that follows arrives before the save
            // has reached the disk.
            f.postOnly(save(large));
            c.quit(f);
            f.platform.fakeToolkit.advance(0.2);
            ASSERT_TRUE(f.platform.fakeToolkit.ended);
            // Nothing was left for later: the process ends after this.
            EXPECT_EQ(f.platform.fakeToolkit.fakeDispatch.pendingJobs(), 0u);
        });
        EXPECT_EQ(o.out.find("[native] saved 5242880 bytes\n") != std::string::npos, true) << o.out;
        EXPECT_EQ(TempFolder::contents(f.savePath("save.json")), large);
        const auto waited = position(f.journal(), "dispatch.wait");
        // A missing line gives -1, which would count as earlier than the end in the next check, so
        // its presence is asserted first.
        ASSERT_GE(waited, 0);
        EXPECT_LT(waited, position(f.journal(), "toolkit.ended"));
    }
}

TEST(Saves, ASaveRefusedWhileAnotherIsWrittenIsRefusedAtOnceWithItsLine)
{
    AppDelegateFixture f("1");
    // An older save is needed here: it shows that nothing was replaced too early, and it later
    // becomes the backup.
    f.folder.write("saves/save.json", "[1]");
    const std::string large = largestSave();
    CaptureStdout();
    f.launch();
    GetCapturedStdout();
    CaptureStdout();
    CaptureStderr();
    f.postOnly(save(large));
    f.postOnly(save("not json"));
    // Runs the job queued last ahead of the large save's, so the refusal is reported while the
    // large save is still unwritten.
    f.platform.fakeToolkit.fakeDispatch.runNewest();
    EXPECT_EQ(GetCapturedStderr(), "[native] save ignored: save is not valid JSON (must be an object or array)\n");
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(TempFolder::contents(f.savePath("save.json")), "[1]") << "the large save is still on its way";

    CaptureStdout();
    // Now the large save is written and the old "[1]" moves to the backup. The refused text ends
    // up in neither file.
    f.platform.fakeToolkit.fakeDispatch.drain();
    EXPECT_EQ(GetCapturedStdout(), "[native] saved 5242880 bytes\n");
    EXPECT_EQ(TempFolder::contents(f.savePath("save.json")), large);
    EXPECT_EQ(TempFolder::contents(f.savePath("save.json.bak")), "[1]");
}

TEST(Saves, ABurstOfAThousandKeepsTheLastAndTheOneBeforeIt)
{
    AppDelegateFixture f("1");
    const auto o = afterLaunch(f, [&] {
        // Nothing waits between the posts, so saves arrive faster than they are written. Both the
        // newest and the one before it must survive that.
        for (int n = 1; n <= 1000; ++n) f.postOnly(save("{\"n\":" + std::to_string(n) + "}"));
    });
    EXPECT_EQ(TempFolder::contents(f.savePath("save.json")), "{\"n\":1000}");
    EXPECT_EQ(TempFolder::contents(f.savePath("save.json.bak")), "{\"n\":999}");
    std::string expected;
    // The text around the number takes 6 bytes, so save 1 is reported with 7 and save 1000 with
    // 10. Each of the thousand gets its own line, in order.
    for (int n = 1; n <= 1000; ++n) expected += "[native] saved " + std::to_string(std::to_string(n).size() + 6) + " bytes\n";
    EXPECT_EQ(o.out, expected);
    EXPECT_EQ(o.err, "");
    // The next page load starts from the newest.
    EXPECT_EQ(viewDelegate(f).decidePolicy(gameLoad()), platform::NavigationPolicy::allow);
    const auto& scripts = f.platform.fakeEngine.view->fakeContent().scripts;
    // Storing a save replaces the scripts as a set; were they added to instead, the count would
    // grow.
    ASSERT_EQ(scripts.size(), 5u);
    // The first script carries the save as a JavaScript string literal, hence the search for the
    // quoted form.
    EXPECT_NE(scripts[0].source.find(AppDelegate::jsString("{\"n\":1000}")), std::string::npos);
}

TEST(Saves, AReloadAfterACrashStartsFromASaveStillBeingWritten)
{
    AppDelegateFixture f;
    CaptureStdout();
    f.launch();
    GetCapturedStdout();
    viewDelegate(f).didFinishNavigation();
    f.postOnly(save("{\"level\":9}"));
    CaptureStderr();
    // After a crash the delegate starts the load itself, with no navigation for the page to ask
    // about. The save posted just before has not been waited for, yet the scripts must contain it.
    viewDelegate(f).webContentProcessDidTerminate();
    GetCapturedStderr();
    const auto& scripts = f.platform.fakeEngine.view->fakeContent().scripts;
    ASSERT_EQ(scripts.size(), 5u);
    EXPECT_NE(scripts[0].source.find(AppDelegate::jsString("{\"level\":9}")), std::string::npos);
    // The load is the last event in the journal, so the scripts were already exchanged when it
    // began.
    EXPECT_EQ(f.journal().lines.back(), "view.load vesk://game/index.html 60");
}

TEST(Saves, APageThatSavesThenReloadsStartsFromThatSave)
{
    AppDelegateFixture f;
    CaptureStdout();
    f.launch();
    GetCapturedStdout();
    f.postOnly(save("{\"level\":4}"));
    // Answering a game load is the moment that waits for pending saves and refreshes the scripts.
    // Nothing else here runs the queue, yet the file below is complete.
    EXPECT_EQ(viewDelegate(f).decidePolicy(gameLoad()), platform::NavigationPolicy::allow);
    const auto& scripts = f.platform.fakeEngine.view->fakeContent().scripts;
    ASSERT_EQ(scripts.size(), 5u);
    EXPECT_NE(scripts[0].source.find(AppDelegate::jsString("{\"level\":4}")), std::string::npos);
    EXPECT_EQ(TempFolder::contents(f.savePath("save.json")), "{\"level\":4}");
}

TEST(Saves, WhilePlayingAStoredSaveCostsThePageScriptsNothingUntilTheNextLoad)
{
    AppDelegateFixture f;
    CaptureStdout();
    f.launch();
    GetCapturedStdout();
    // Launching installs scripts as well, so its journal lines are cleared before counting.
    f.journal().lines.clear();
    for (int n = 1; n <= 3; ++n) f.post(save("{\"n\":" + std::to_string(n) + "}"));
    EXPECT_TRUE(f.journal().startingWith("content.").empty());
    // A link to elsewhere loads nothing: the scripts stay as they are.
    platform::NavigationAction link;
    link.url = "https://example.org/";
    link.scheme = "https";
    link.linkActivated = true;
    EXPECT_EQ(viewDelegate(f).decidePolicy(link), platform::NavigationPolicy::cancel);
    EXPECT_TRUE(f.journal().startingWith("content.").empty());
    // Once per stored save, whatever loads follow.
    viewDelegate(f).decidePolicy(gameLoad());
    // The first load takes up the stored save and the second finds nothing newer, which is why the
    // scripts are removed once and not twice.
    viewDelegate(f).decidePolicy(gameLoad());
    EXPECT_EQ(f.journal().startingWith("content.removeAllUserScripts").size(), 1u);
    const auto& scripts = f.platform.fakeEngine.view->fakeContent().scripts;
    EXPECT_NE(scripts[0].source.find(AppDelegate::jsString("{\"n\":3}")), std::string::npos);
}

TEST(Saves, ASmokeTestEndsOnlyOnceTheSavesBeforeReadyAreWritten)
{
    AppDelegateFixture f("1", "1");
    const auto o = afterLaunch(f, [&] {
        // The save is still pending when "ready" arrives. Ending at once would lose it, so its
        // line has to appear before the one for ready.
        f.postOnly(save("{\"n\":1}"));
        f.postOnly(message({{"cmd", "ready"}}));
    });
    EXPECT_EQ(f.platform.fakeToolkit.exitStatus, 0);
    EXPECT_EQ(TempFolder::contents(f.savePath("save.json")), "{\"n\":1}");
    EXPECT_EQ(o.out, "[native] saved 7 bytes\n[game] ready\n[native] smoke test passed\n");
}

} // namespace
