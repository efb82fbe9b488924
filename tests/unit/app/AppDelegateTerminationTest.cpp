/*
 * Checks how the program ends: whoever asks for the quit, the page gets one chance to send its
 * last save, and the wait for it is bounded at 0.2 seconds. An ordinary request is put on hold:
 * the delegate asks the page to flush, schedules a timer and lets the quit go on when the timer
 * fires. A quit by the system cannot be held, so there the flush is followed by a wait on the
 * running loop. The tests read the order of these steps from the journal that the fakes share, and
 * move time forward by hand.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/double/FakeUpdateServices.h"
#include "tests/unit/app/AppDelegateFixture.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// The journal line left by the flush request. It is compared as a whole, so it must match the
// script the delegate evaluates character by character.
const std::string flushSave = "view.evaluate window.VeskGame && window.VeskGame.command(\"flushSave\")";

// A launched delegate that is ready to quit. The journal is cleared after the launch, so the lines
// a test sees begin with its own request.
struct Quit {
    Quit()
    {
        CaptureStdout();
        f.launch();
        GetCapturedStdout();
        f.journal().lines.clear();
    }
    fake::FakeToolkit& toolkit() { return f.platform.fakeToolkit; }
    void save(const std::string& text) { f.post(message({{"cmd", "save"}, {"json", text}})); }
    // The placeholder tells a missing save file from an empty one.
    std::string stored() const { return TempFolder::contents(f.savePath("save.json")).value_or("(none)"); }
    // Keeps the toolkit's steps and the flush in their order and drops the other journal lines, so
    // that a whole quit can be compared as one list.
    std::vector<std::string> quitLines() const
    {
        std::vector<std::string> out;
        for (const auto& line : f.platform.journal.lines)
            if (line.starts_with("toolkit.") || line == flushSave) out.push_back(line);
        return out;
    }
    AppDelegateFixture f;
};

} // namespace

TEST(Termination, EveryQuitRequestFlushesOnceAndWritesTheAnswerDuringTheWait)
{
    const struct {
        const char* name;
        std::function<void(Quit&)> request;
        // Closing the window leaves two lines, because the close itself leads to a terminate
        // request; from there on, all four ways must look the same.
        std::vector<std::string> before; // the request's own lines
    } cases[] = {
        {"page quit", [](Quit& q) { q.f.post(message({{"cmd", "quit"}})); }, {"toolkit.terminate"}},
        {"menu or updater", [](Quit& q) { q.toolkit().terminate(); }, {"toolkit.terminate"}},
        {"window closed", [](Quit& q) { q.toolkit().closeWindow(); }, {"toolkit.closeWindow", "toolkit.terminate"}},
        {"page closed its window",
         [](Quit& q) { static_cast<platform::WebViewDelegate&>(*q.f.delegate).webViewDidClose(); },
         {"toolkit.terminate"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Quit q;
        c.request(q);
        // The quit has been accepted but is on hold: terminating is set while the toolkit is still
        // running.
        EXPECT_TRUE(q.f.delegate->terminating);
        EXPECT_FALSE(q.toolkit().ended);
        // The page answers while the quit is on hold; its last save wins.
        q.save("{\"n\":1}");
        q.save("{\"n\":2}");
        // 0.19 seconds is just short of the 0.2 second wait; the next 0.01 completes it. Together
        // the two steps pin the length of the wait from both sides.
        q.toolkit().advance(0.19);
        EXPECT_FALSE(q.toolkit().ended);
        q.toolkit().advance(0.01);
        std::vector<std::string> expected = c.before;
        // flushSave appears once, although two saves came in during the wait.
        expected.insert(expected.end(), {flushSave, "toolkit.schedule 0.2", "toolkit.replyToShouldTerminate true",
                                         "toolkit.ended"});
        EXPECT_EQ(q.quitLines(), expected);
        EXPECT_EQ(q.stored(), "{\"n\":2}");
    }
}

TEST(Termination, ASecondRequestDuringTheWaitEndsAtOnce)
{
    const struct {
        const char* name;
        std::function<void(Quit&)> second;
        const char* line;
    } cases[] = {
        {"quit again", [](Quit& q) { q.toolkit().terminate(); }, "toolkit.terminate"},
        {"system quit", [](Quit& q) { q.toolkit().systemQuit(); }, "toolkit.systemQuit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Quit q;
        q.toolkit().terminate();
        // The second request must not flush again or start a new wait: its own line is followed
        // directly by the end.
        c.second(q);
        EXPECT_EQ(q.quitLines(),
                  (std::vector<std::string>{"toolkit.terminate", flushSave, "toolkit.schedule 0.2", c.line,
                                            "toolkit.ended"}));
        // The timer's late reply changes nothing.
        q.toolkit().advance(1);
        // The timer set by the first request is still pending and fires at 0.2 seconds. Its reply
        // becomes the sixth line, after the five above, and no second "toolkit.ended" follows.
        EXPECT_EQ(q.quitLines().back(), "toolkit.replyToShouldTerminate true");
        EXPECT_EQ(q.quitLines().size(), 6u);
    }
}

TEST(Termination, TheSystemsQuitFlushesInWillTerminateAndWaitsOnTheLoop)
{
    Quit q;
    // The hook has to be set before the quit, because systemQuit() returns only when the wait is
    // over. It plays the page that answers while the loop runs.
    q.toolkit().duringWait = [&q] {
        q.save("{\"last\":1}");
        q.save("{\"last\":2}");
    };
    q.toolkit().systemQuit();
    EXPECT_EQ(q.quitLines(),
              (std::vector<std::string>{"toolkit.systemQuit", flushSave, "toolkit.runFor 0.2", "toolkit.ended"}));
    EXPECT_EQ(q.stored(), "{\"last\":2}");
    // This way does not go through the held quit, so the flag stays false and no timer is
    // scheduled.
    EXPECT_FALSE(q.f.delegate->terminating);
}

TEST(Termination, ASecondSystemQuitCutsTheWaitShort)
{
    Quit q;
    bool fired = false;
    // A probe inside the wait: due at 0.1 seconds, it would fire if the loop ran for its full 0.2
    // seconds.
    auto late = q.toolkit().schedule(0.1, [&fired] { fired = true; });
    q.toolkit().duringWait = [&q] { q.toolkit().systemQuit(); };
    q.toolkit().systemQuit();
    EXPECT_TRUE(q.toolkit().ended);
    EXPECT_FALSE(fired) << "the wait went on after the second request";
}

TEST(Termination, QuittingBeforeTheWindowExistsEndsWithoutAFlush)
{
    for (const bool system : {false, true}) {
        // There is no launch() here, so no view exists that could be asked to flush, and both
        // kinds of quit must end without waiting.
        AppDelegateFixture f;
        if (system) f.platform.fakeToolkit.systemQuit();
        else f.platform.fakeToolkit.terminate();
        EXPECT_TRUE(f.platform.fakeToolkit.ended);
        EXPECT_FALSE(f.delegate->terminating);
        EXPECT_TRUE(f.journal().startingWith("view.").empty());
        EXPECT_TRUE(f.journal().startingWith("toolkit.runFor").empty());
    }
}

TEST(Termination, ClosingTheWindowQuits) { EXPECT_TRUE(Quit().f.delegate->applicationShouldTerminateAfterLastWindowClosed()); }

TEST(Termination, EveryQuitEndsTheUpdatersAlertsBeforeTheFlush)
{
    const struct {
        const char* name;
        std::function<void(AppDelegateFixture&)> request;
    } cases[] = {
        {"page quit", [](AppDelegateFixture& f) { f.post(message({{"cmd", "quit"}})); }},
        {"menu or updater", [](AppDelegateFixture& f) { f.platform.fakeToolkit.terminate(); }},
        {"window closed", [](AppDelegateFixture& f) { f.platform.fakeToolkit.closeWindow(); }},
        {"system quit", [](AppDelegateFixture& f) { f.platform.fakeToolkit.systemQuit(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppDelegateFixture f;
        // The services write to the platform's own journal, which puts "alerts.end" and the flush
        // into one list where their order can be compared.
        fake::FakeUpdateServices services{f.platform.journal, f.folder.makeFolder("tmp")};
        f.delegate->updateServices = &services;
        CaptureStdout();
        f.launch();
        GetCapturedStdout();
        f.journal().lines.clear();
        c.request(f);
        const auto& lines = f.journal().lines;
        const auto ended = std::find(lines.begin(), lines.end(), "alerts.end");
        // Must hold before the comparison below, which would mean nothing without an "alerts.end"
        // line.
        ASSERT_NE(ended, lines.end());
        EXPECT_LT(ended, std::find(lines.begin(), lines.end(), flushSave));
        // An alert asked for once the quit has begun is answered with -1.
        EXPECT_EQ(services.fakeDialogs.runAlert({"Update", "late", platform::AlertStyle::warning, {"OK"}}), -1);
    }
}
