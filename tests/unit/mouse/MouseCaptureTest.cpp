/*
 * Tests MouseCapture through a launched app delegate on a fake platform with a hand-driven clock.
 * Capturing hides the pointer, parks it at the content's centre and watches motion; motion is
 * summed and handed to the page as a script call at most once per tick. Releasing undoes this and,
 * when asked, tells the page. The journal records platform calls in order, while evaluated holds
 * the scripts the page received, so tests clear either one before the step they measure.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <cstring>
#include <jsc/jsc.h>

#include "tests/unit/app/AppDelegateFixture.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// The delivery interval in seconds, which the journal prints as 0.00833333.
constexpr double tick = 1.0 / 120.0;

// The numbers are passed as text so that a test also pins their spelling. The leading check makes
// the call do nothing on a page that has no VeskInput.
std::string motion(const std::string& dx, const std::string& dy)
{
    return "window.VeskInput && window.VeskInput.mouse(" + dx + ", " + dy + ")";
}
const std::string released = "window.VeskInput && window.VeskInput.released()";

// A launched delegate whose window is key, with the journal cleared.
struct Launched : AppDelegateFixture {
    explicit Launched(const char* debug = nullptr, const char* smoke = nullptr) : AppDelegateFixture(debug, smoke)
    {
        // Launch output is captured and thrown away, so that tests capturing later see only their
        // own lines.
        CaptureStdout();
        launch();
        GetCapturedStdout();
        journal().lines.clear();
    }
    // Goes through the delegate, so it must not be called once the delegate has been reset.
    MouseCapture& mouse() { return delegate->mouse(); }
    fake::FakePointer& pointer() { return platform.fakeToolkit.fakePointer; }
    std::vector<std::string>& evaluated() { return platform.fakeEngine.view->evaluated; }
    void advance(double seconds) { platform.fakeToolkit.advance(seconds); }
};

} // namespace

TEST(MouseCapture, ParkingPointIsTheContentCentreFlippedAgainstThePrimaryTop)
{
    using platform::Rect;
    // The content's rectangle is measured upwards and the pointer's position downwards from the
    // primary display's top. In the first row the centre is at x = 100 + 400 = 500 and y = 200 +
    // 300 = 500, which flips to 1000 - 500 = 500. In the second it is 1080 - 1400 = -320, above
    // the primary. With no display the content's top, 800, takes that place and gives 300.
    const struct {
        Rect content;
        std::vector<Rect> displays;
        platform::Point expected;
    } cases[] = {
        {{100, 200, 800, 600}, {{0, 0, 1440, 1000}}, {500, 500}},
        // Content on a second display above the primary: still measured from the primary's top.
        {{2000, 1100, 800, 600}, {{0, 0, 1920, 1080}, {1920, 1080, 1280, 1024}}, {2400, -320}},
        // Only the first display counts, whatever its size or place.
        {{-1000, 300, 640, 480}, {{0, 0, 2560, 1440}, {-1280, 0, 1280, 2000}}, {-680, 900}},
        {{0, 0, 801, 601}, {{0, 0, 1920, 1080}}, {400.5, 779.5}},
        // No display known: the content's own top edge.
        {{100, 200, 800, 600}, {}, {500, 300}},
    };
    for (const auto& c : cases) EXPECT_EQ(MouseCapture::parkingPoint(c.content, c.displays), c.expected);
}

TEST(MouseCapture, NumbersAreShortestLiteralsThatReadBackExactlyInJavaScript)
{
    // Whole numbers keep a ".0". The rows without text include values near the limits of a double
    // and 9007199254740993, which a double cannot hold and which is rounded before the call.
    const struct {
        double value;
        const char* text; // null: any literal that reads back exactly
    } cases[] = {
        {3, "3.0"},         {-2, "-2.0"},          {0.5, "0.5"},       {1e-05, "1e-05"},
        {3.5, "3.5"},       {-0.25, "-0.25"},      {0.0001, "0.0001"}, {1.5e-7, "1.5e-07"},
        {0.1 + 0.2, nullptr}, {1234567.125, "1234567.125"}, {9007199254740993.0, nullptr},
        {123456789012345680000.0, nullptr}, {1e300, nullptr}, {-5e-324, nullptr}, {1.7976931348623157e308, nullptr},
    };
    JSCContext* context = jsc_context_new();
    for (const auto& c : cases) {
        const std::string text = MouseCapture::number(c.value);
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
        JSCValue* value = jsc_context_evaluate(context, text.c_str(), static_cast<gssize>(text.size()));
        // Checked before the value is read, since a literal the engine rejects has no number to
        // compare.
        ASSERT_FALSE(jsc_context_get_exception(context)) << text;
        const double back = jsc_value_to_double(value);
        // Comparing the bytes is stricter than ==, which would let a zero of the wrong sign pass.
        EXPECT_EQ(std::memcmp(&back, &c.value, sizeof back), 0) << text << " read back as " << back;
        // The caller owns the value returned by evaluate and has to give it back on each turn; the
        // context is released after the loop.
        g_object_unref(value);
    }
    g_object_unref(context);
}

TEST(MouseCapture, CaptureHidesParksAndDeliversCoalescedMotionOncePerTick)
{
    Launched f;
    f.mouse().capture();
    EXPECT_EQ(f.journal().lines,
              (std::vector<std::string>{"pointer.hide", "pointer.warp 500,940", "pointer.watchMotion"}));

    // The very first event wakes the delivery.
    f.pointer().move(2, 1);
    f.pointer().move(1.5, -3);
    // Two movements schedule one timer, and none was scheduled before the first. Their sums, 2 +
    // 1.5 and 1 - 3, arrive together as 3.5 and -2.0.
    EXPECT_EQ(f.journal().startingWith("toolkit.scheduleRepeating"),
              std::vector<std::string>{"toolkit.scheduleRepeating 0.00833333"});
    f.advance(tick);
    EXPECT_EQ(f.evaluated(), std::vector<std::string>{motion("3.5", "-2.0")});

    // Many events between two ticks cost one call; a still mouse costs none.
    f.evaluated().clear();
    for (int i = 0; i < 1000; ++i) f.pointer().move(0.25, -0.5);
    f.advance(tick);
    // Two seconds span 240 ticks, yet the single call made by the first advance stays the only
    // one.
    f.advance(2.0);
    EXPECT_EQ(f.evaluated(), std::vector<std::string>{motion("250.0", "-500.0")});

    // Motion that cancels out is stillness too.
    f.evaluated().clear();
    f.pointer().move(4, 0);
    f.pointer().move(-4, 0);
    f.advance(tick);
    EXPECT_TRUE(f.evaluated().empty());
}

TEST(MouseCapture, TheDeliveryTimerSleepsWhileStillAndWakesWithinOneInterval)
{
    Launched f;
    // Launching arms timers of its own, so the capture's timer is counted as a difference from
    // this number.
    const std::size_t timersAtLaunch = f.platform.fakeToolkit.pendingTimers();
    f.mouse().capture();
    EXPECT_EQ(f.platform.fakeToolkit.pendingTimers(), timersAtLaunch);

    // Steady motion: one call per interval, never two within one.
    for (int i = 0; i < 12; ++i) {
        f.pointer().move(1, 0);
        f.advance(tick / 2);
    }
    EXPECT_EQ(f.evaluated().size(), 6u);

    // One empty tick and the timer is gone until the next motion.
    f.advance(tick);
    EXPECT_EQ(f.platform.fakeToolkit.pendingTimers(), timersAtLaunch);
    f.evaluated().clear();
    f.advance(5);
    f.pointer().move(0, 3);
    // The timer starts with the motion, so nothing may arrive at 0.99 of an interval. The next
    // step reaches 1.01, which leaves room for rounding on either side of the exact tick.
    f.advance(tick * 0.99);
    EXPECT_TRUE(f.evaluated().empty());
    f.advance(tick * 0.02);
    EXPECT_EQ(f.evaluated(), std::vector<std::string>{motion("0.0", "3.0")});

    // Motion just after a tick that found nothing still waits a full interval,
    // so deliveries never come closer together than that.
    f.advance(tick);
    f.evaluated().clear();
    f.pointer().move(1, 1);
    f.advance(tick * 0.5);
    EXPECT_TRUE(f.evaluated().empty());
    f.advance(tick * 0.51);
    EXPECT_EQ(f.evaluated().size(), 1u);
}

TEST(MouseCapture, DriftBeyondTheSlackWarpsBackAndReleaseLeavesThePointerParked)
{
    Launched f;
    f.mouse().capture();
    f.journal().lines.clear();
    // The steps share one running drift, so their order matters. To the right it goes 40, 64,
    // 64.5: exactly 64 is still allowed and anything beyond warps back and restarts the count.
    // Each axis is measured by itself, as the step of -64 and 64 stays within although its
    // diagonal is longer.
    const struct {
        double dx, dy;
        bool warps;
    } steps[] = {{40, 0, false}, {24, 0, false}, {0.5, 0, true},  // 64.5 to the right
                 {0, -30, false}, {-10, -34, false}, {0, -1, true}, // 65 up, counted afresh
                 {-64, 64, false}, {64, -64, false}};              // back and forth stays within
    for (const auto& step : steps) {
        f.journal().lines.clear();
        f.pointer().move(step.dx, step.dy);
        EXPECT_EQ(f.journal().startingWith("pointer."), step.warps ? std::vector<std::string>{"pointer.warp 500,940"}
                                                : std::vector<std::string>{})
            << step.dx << "," << step.dy;
    }
    f.journal().lines.clear();
    f.mouse().release(false);
    // The pointer is put back at the parking point before it is shown, so it does not appear where
    // it had drifted to.
    EXPECT_EQ(f.journal().lines,
              (std::vector<std::string>{"pointer.unwatchMotion", "pointer.warp 500,940", "pointer.show"}));
}

TEST(MouseCapture, TheSystemLiftingTheDetachmentReleasesWithNotice)
{
    Launched f;
    f.mouse().capture();
    f.pointer().move(3, 3);
    // The platform ends the capture here, not the page, so the page has to be told. The motion of
    // 3, 3 not yet delivered is dropped.
    f.pointer().lose();
    EXPECT_FALSE(f.mouse().captured());
    EXPECT_EQ(f.pointer().hiddenCount, 0);
    f.advance(1);
    EXPECT_EQ(f.evaluated(), std::vector<std::string>{released});
}

TEST(MouseCapture, ASessionWithPositionsOnlyIsNamedOnceInTheLog)
{
    Launched f;
    // Set before the first capture, the point at which the message is printed. The second capture
    // must not repeat it, but motion is still delivered.
    f.pointer().relative = false;
    CaptureStdout();
    f.mouse().capture();
    f.mouse().release(false);
    f.mouse().capture();
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(out, "[native] mouse capture: this session reports pointer positions only; mouse look stops at the "
                   "screen's edge\n");
    f.pointer().move(-2, 0);
    f.advance(tick);
    EXPECT_EQ(f.evaluated(), std::vector<std::string>{motion("-2.0", "0.0")});
}

TEST(MouseCapture, RequestsThatCannotBeHonouredChangeNothing)
{
    const struct {
        const char* name;
        const char* smoke;
        bool key;
    } cases[] = {{"window not key", nullptr, false}, {"smoke test", "1", true}};
    for (const auto& c : cases) {
        Launched f(nullptr, c.smoke);
        // Changed after the launch, which leaves the window key. The smoke-test row keeps it key,
        // so there only the smoke setting can be what refuses the capture.
        f.platform.fakeToolkit.window->key = c.key;
        f.mouse().capture();
        EXPECT_FALSE(f.mouse().captured()) << c.name;
        // An empty journal means that the pointer was not even hidden for a moment.
        EXPECT_TRUE(f.journal().lines.empty()) << c.name;
        f.pointer().move(5, 5);
        f.advance(1);
        EXPECT_TRUE(f.evaluated().empty()) << c.name;
    }
}

TEST(MouseCapture, AThousandRequestsMakeOneCaptureAndOneReleaseBalancesIt)
{
    Launched f;
    // Timers armed at launch (the updater's schedule) are not the capture's.
    const std::size_t timersAtLaunch = f.platform.fakeToolkit.pendingTimers();
    // Sent as page messages rather than by calling capture, so the path through the delegate is
    // tested too. Repeated requests must not stack: if each one hid the pointer, a single release
    // would not bring it back.
    for (int i = 0; i < 1000; ++i) f.post(message({{"cmd", "mouseCapture"}, {"on", true}}));
    EXPECT_EQ(f.pointer().hiddenCount, 1);
    EXPECT_EQ(f.journal().startingWith("pointer.watchMotion").size(), 1u);
    f.pointer().move(1, 0);
    // The movement wakes the delivery timer, so the release that follows has a pending timer to
    // cancel.
    EXPECT_EQ(f.platform.fakeToolkit.pendingTimers(), timersAtLaunch + 1);

    // The page's own release tells it nothing and leaves no monitor or timer behind.
    f.post(message({{"cmd", "mouseCapture"}, {"on", false}}));
    f.post(message({{"cmd", "mouseCapture"}, {"on", false}}));
    EXPECT_EQ(f.pointer().hiddenCount, 0);
    EXPECT_EQ(f.platform.fakeToolkit.pendingTimers(), timersAtLaunch);
    EXPECT_TRUE(f.journal().contains("pointer.unwatchMotion"));
    EXPECT_TRUE(f.evaluated().empty());
}

TEST(MouseCapture, ReleaseWithNoticeTellsThePageOnlyWhenCaptured)
{
    Launched f;
    // Without a capture there is nothing to announce, so asking for the notice has no effect.
    f.mouse().release(true);
    EXPECT_TRUE(f.evaluated().empty());

    f.mouse().capture();
    f.pointer().move(7, 7); // not delivered: the release comes first
    f.mouse().release(true);
    f.mouse().release(true);
    // One notice for two releases: the second finds the capture already ended.
    EXPECT_EQ(f.evaluated(), std::vector<std::string>{released});
    EXPECT_EQ(f.pointer().hiddenCount, 0);

    // Motion left over from the last capture is not delivered by the next one.
    f.mouse().capture();
    f.advance(tick);
    // The list was not cleared, so it still holds just the earlier notice; a leftover 7, 7 would
    // show up as a second entry.
    EXPECT_EQ(f.evaluated(), std::vector<std::string>{released});
    f.pointer().move(1, 2);
    f.advance(tick);
    EXPECT_EQ(f.evaluated().back(), motion("1.0", "2.0"));
}

TEST(MouseCapture, LeavingTheWindowReleasesWithNoticeByTheNextTick)
{
    Launched f;
    f.mouse().capture();
    // This wakes the delivery timer, and the tick that follows finds that the window is no longer
    // key. It then sends the notice in place of the pending motion.
    f.pointer().move(3, 3);
    f.platform.fakeToolkit.window->key = false;
    f.advance(tick);
    EXPECT_FALSE(f.mouse().captured());
    EXPECT_EQ(f.evaluated(), std::vector<std::string>{released});
    EXPECT_EQ(f.pointer().hiddenCount, 0);
}

TEST(MouseCapture, WithoutAPlaceOnScreenThePointerIsHiddenButNotParked)
{
    Launched f;
    // Without a content rectangle no parking point can be worked out. The capture still holds and
    // motion reaches the page, but no warp is made.
    f.platform.fakeToolkit.window->content.reset();
    f.mouse().capture();
    EXPECT_TRUE(f.mouse().captured());
    EXPECT_TRUE(f.journal().startingWith("pointer.warp").empty());
    f.pointer().move(-1, 0.5);
    f.advance(tick);
    EXPECT_EQ(f.evaluated(), std::vector<std::string>{motion("-1.0", "0.5")});
}

TEST(MouseCapture, ACaptureNeverReleasedIsUndoneWhenTheShellGoesAway)
{
    Launched f;
    f.mouse().capture();
    // Destroying the delegate has to release the pointer and cancel the timers armed at launch as
    // well, hence zero and not the count at launch. The pointer belongs to the fake platform and
    // can still be used afterwards.
    f.delegate.reset();
    EXPECT_EQ(f.pointer().hiddenCount, 0);
    EXPECT_EQ(f.platform.fakeToolkit.pendingTimers(), 0u);
    f.pointer().move(1, 1); // no watcher left to reach
}
