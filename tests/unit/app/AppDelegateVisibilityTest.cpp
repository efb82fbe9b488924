/*
 * Checks when the game is told to pause or to resume as its window changes. A test sets the flags
 * of the fake window, fires window events, and then compares the debug lines, the commands sent to
 * the page and the delegate's gameVisible flag. Most events make the delegate evaluate the window:
 * the game counts as visible when the window is active, on screen, not hidden and not
 * miniaturized, and a command goes out only if that differs from gameVisible. willResignActive is
 * different, as it pauses without looking at the window.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/unit/app/AppDelegateFixture.h"

using platform::WindowEvent;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// The defaults describe a window that is shown and in front, which is what {} means in the tables.
// Rows fill the fields by position and all four are bool, so changing their order would alter the
// rows without a compile error.
struct State {
    bool active = true;
    bool hidden = false;
    bool miniaturized = false;
    bool onScreen = true;
};

// A launched delegate in debug mode whose window shows `state`.
struct Visibility {
    // launch() has to come first, since window() dereferences the toolkit's window. Setting the
    // flags fires no event; the delegate notices them when fire() runs. gameVisible is set by
    // hand, so that a test can start from either state whatever the launch left behind.
    explicit Visibility(State state, bool gameVisible, const char* debug = "1") : f(debug)
    {
        CaptureStdout();
        f.launch();
        GetCapturedStdout();
        f.journal().lines.clear();
        f.delegate->gameVisible = gameVisible;
        window().active = state.active;
        window().hidden = state.hidden;
        window().miniaturized = state.miniaturized;
        window().onScreen = state.onScreen;
    }
    fake::FakeWindow& window() { return *f.platform.fakeToolkit.window; }
    // Fires the events and returns the lines written.
    std::string fire(std::initializer_list<WindowEvent> events)
    {
        CaptureStdout();
        for (const auto event : events) window().fire(event);
        return GetCapturedStdout();
    }
    // The game commands sent to the page, in order.
    std::vector<std::string> sent() const
    {
        // Reads the view's own record, which the constructor does not clear. The result therefore
        // covers everything since the launch and grows over several fire() calls.
        std::vector<std::string> out;
        for (const auto& line : f.platform.fakeEngine.view->evaluated) {
            const auto open = line.find("command(\"");
            // Cuts out the text between command(" and "). The opening is 9 characters and the
            // ending 2, hence 11: for command("pause"), 16 characters with open at 0, this takes
            // 16 - 0 - 11 = 5 characters from position 9. The line must contain the opening and
            // end right after the command.
            out.push_back(line.substr(open + 9, line.size() - open - 11));
        }
        return out;
    }
    AppDelegateFixture f;
};

} // namespace

TEST(Visibility, EachEvaluationSendsOnlyAChangeOfState)
{
    // before is gameVisible ahead of the event and after is its value afterwards. Covered with
    // before true gives "pause", while the same window with before false gives nothing, because
    // the page already knows. A single flag is enough to keep the game paused: "unhidden but
    // inactive" does not resume.
    const struct {
        const char* name;
        State state;
        WindowEvent event;
        bool before;
        const char* sent; // nullptr: nothing
        bool after;
    } cases[] = {
        {"shown and in front", {}, WindowEvent::didBecomeActive, true, nullptr, true},
        {"back in front", {}, WindowEvent::didBecomeActive, false, "resume-visible", true},
        {"minimised while active", {true, false, true, true}, WindowEvent::didMiniaturize, true, "pause", false},
        {"restored", {}, WindowEvent::didDeminiaturize, false, "resume-visible", true},
        {"covered", {true, false, false, false}, WindowEvent::didChangeOcclusionState, true, "pause", false},
        {"still covered", {true, false, false, false}, WindowEvent::didChangeOcclusionState, false, nullptr, false},
        {"uncovered", {}, WindowEvent::didChangeOcclusionState, false, "resume-visible", true},
        {"hidden", {true, true, false, true}, WindowEvent::didHide, true, "pause", false},
        {"unhidden but inactive", {false, false, false, true}, WindowEvent::didUnhide, false, nullptr, false},
        {"unhidden", {}, WindowEvent::didUnhide, false, "resume-visible", true},
        {"resigned", {false, false, false, true}, WindowEvent::didResignActive, true, "pause", false},
        {"active but covered", {true, false, false, false}, WindowEvent::didBecomeActive, false, nullptr, false},
        {"minimised and inactive", {false, false, true, false}, WindowEvent::didMiniaturize, false, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Visibility v(c.state, c.before);
        const std::string out = v.fire({c.event});
        const std::string line = std::string("[native] visibility: active=") + (c.state.active ? "true" : "false") +
                                 " hidden=" + (c.state.hidden ? "true" : "false") + " miniaturized=" +
                                 (c.state.miniaturized ? "true" : "false") +
                                 " onScreen=" + (c.state.onScreen ? "true" : "false") + "\n";
        // The state line is written for each evaluation, even one that sends nothing; the arrow
        // line follows it only when a command goes out.
        EXPECT_EQ(out, line + (c.sent ? std::string("[native] \u2192 ") + c.sent + "\n" : ""));
        EXPECT_EQ(v.sent(), c.sent ? std::vector<std::string>{c.sent} : std::vector<std::string>{});
        EXPECT_EQ(v.f.delegate->gameVisible, c.after);
    }
}

TEST(Visibility, LosingTheFocusPausesBeforeTheEvaluationAndOnlyOnce)
{
    Visibility v({false, false, false, true}, true);
    // willResignActive sends the pause, didResignKey does nothing, and didResignActive evaluates a
    // window that gameVisible already matches. That is why the pause line stands before the single
    // state line and is not repeated.
    const std::string out = v.fire({WindowEvent::willResignActive, WindowEvent::didResignKey,
                                    WindowEvent::didResignActive});
    EXPECT_EQ(out, "[native] \u2192 pause\n"
                   "[native] visibility: active=false hidden=false miniaturized=false onScreen=true\n");
    EXPECT_EQ(v.sent(), std::vector<std::string>{"pause"});
    EXPECT_FALSE(v.f.delegate->gameVisible);

    // The early pause must leave gameVisible false, or coming back would look like no change and
    // the game would stay paused.
    v.window().active = true;
    v.fire({WindowEvent::didBecomeActive});
    EXPECT_EQ(v.sent(), (std::vector<std::string>{"pause", "resume-visible"}));
}

TEST(Visibility, WillResignPausesEvenWhileTheWindowStillReportsActive)
{
    // The step does not read the window: the other application has not taken the focus yet.
    Visibility v({}, true);
    // There is no state line, which shows that no evaluation took place.
    EXPECT_EQ(v.fire({WindowEvent::willResignActive}), "[native] \u2192 pause\n");
    EXPECT_FALSE(v.f.delegate->gameVisible);
    // A repeat finds gameVisible already false and stays silent.
    EXPECT_EQ(v.fire({WindowEvent::willResignActive}), "");
    EXPECT_EQ(v.sent(), std::vector<std::string>{"pause"});
}

TEST(Visibility, LosingKeyStatusAloneKeepsTheGameRunning)
{
    Visibility v({}, true);
    // Losing key status is not even an evaluation: in debug mode that would have written a state
    // line.
    EXPECT_EQ(v.fire({WindowEvent::didResignKey}), "");
    EXPECT_TRUE(v.sent().empty());
    EXPECT_TRUE(v.f.delegate->gameVisible);
}

TEST(Visibility, WithoutDebugNoLinesAreWritten)
{
    // With the debug variable unset the output is empty, but the pause must still reach the page.
    Visibility v({true, false, true, true}, true, nullptr);
    EXPECT_EQ(v.fire({WindowEvent::didMiniaturize}), "");
    EXPECT_EQ(v.sent(), std::vector<std::string>{"pause"});
}
