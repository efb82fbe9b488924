// The page's standard pointer lock, served by the shell's capture.
#include <gtest/gtest.h>

#include "main/mouse/MouseCapture.h"
#include "platform/WindowObserver.h"
#include "tests/unit/app/AppDelegateFixture.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

constexpr double tick = 1.0 / 120.0;
const std::string granted = "window.VeskPointerLock && window.VeskPointerLock.granted()";
const std::string lockReleased = "window.VeskPointerLock && window.VeskPointerLock.released()";
const std::string bridgeReleased = "window.VeskInput && window.VeskInput.released()";
std::string lockMotion(const std::string& dx, const std::string& dy)
{
    return "window.VeskPointerLock && window.VeskPointerLock.motion(" + dx + ", " + dy + ")";
}
std::string bridgeMotion(const std::string& dx, const std::string& dy)
{
    return "window.VeskInput && window.VeskInput.mouse(" + dx + ", " + dy + ")";
}
JsonValue lock(bool on) { return message({{"cmd", "pointerLock"}, {"on", on}}); }
JsonValue capture(bool on) { return message({{"cmd", "mouseCapture"}, {"on", on}}); }

struct Launched : AppDelegateFixture {
    explicit Launched(const char* smoke = nullptr) : AppDelegateFixture(nullptr, smoke)
    {
        CaptureStdout();
        launch();
        GetCapturedStdout();
        journal().lines.clear();
    }
    MouseCapture& mouse() { return delegate->mouse(); }
    fake::FakePointer& pointer() { return platform.fakeToolkit.fakePointer; }
    std::vector<std::string>& evaluated() { return platform.fakeEngine.view->evaluated; }
    void advance(double seconds) { platform.fakeToolkit.advance(seconds); }
};

} // namespace

TEST(PointerLock, AGrantedLockGetsTheMotionAndHearsOfFocusLoss)
{
    Launched f;
    f.post(lock(true));
    EXPECT_EQ(f.evaluated(), std::vector<std::string>{granted});
    EXPECT_EQ(f.pointer().hiddenCount, 1);
    // The engine's own move events would carry the parked pointer's positions.
    EXPECT_TRUE(f.pointer().motionHeldBack);
    f.pointer().move(2, 1);
    f.pointer().move(1.5, -3);
    f.advance(tick);
    EXPECT_EQ(f.evaluated().back(), lockMotion("3.5", "-2.0"));

    f.delegate->windowEvent(platform::WindowEvent::didResignKey);
    EXPECT_EQ(f.evaluated().back(), lockReleased);
    EXPECT_EQ(f.pointer().hiddenCount, 0);
    EXPECT_FALSE(f.pointer().motionHeldBack);
    // The page's own exit after the loss changes nothing.
    const auto before = f.evaluated();
    f.post(lock(false));
    EXPECT_EQ(f.evaluated(), before);
}

TEST(PointerLock, OneCaptureServesWhicheverApiAskedLast)
{
    Launched f;
    f.post(capture(true));
    f.post(lock(true));
    // The game's capture passes to the lock, and the game hears it ended.
    EXPECT_EQ(f.evaluated(), (std::vector<std::string>{bridgeReleased, granted}));
    EXPECT_TRUE(f.pointer().motionHeldBack);
    f.pointer().move(4, 0);
    f.advance(tick);
    EXPECT_EQ(f.evaluated().back(), lockMotion("4.0", "0.0"));

    f.evaluated().clear();
    f.post(capture(true));
    f.pointer().move(0, 5);
    f.advance(tick);
    EXPECT_EQ(f.evaluated(), (std::vector<std::string>{lockReleased, bridgeMotion("0.0", "5.0")}));
    // The game's page keeps seeing the engine's mouse events, as before.
    EXPECT_FALSE(f.pointer().motionHeldBack);

    // Each API's own release ends only a capture it holds.
    f.evaluated().clear();
    f.post(lock(false));
    EXPECT_TRUE(f.mouse().captured());
    f.post(lock(true));
    f.post(capture(false));
    EXPECT_TRUE(f.mouse().captured());
    f.post(lock(false));
    EXPECT_FALSE(f.mouse().captured());
    EXPECT_EQ(f.evaluated(), (std::vector<std::string>{bridgeReleased, granted}));
    // One hide and one watch all along, balanced at the end.
    EXPECT_EQ(f.pointer().hiddenCount, 0);
    EXPECT_FALSE(f.pointer().motionHeldBack);
    EXPECT_EQ(f.journal().startingWith("pointer.hide").size(), 1u);
    EXPECT_EQ(f.journal().startingWith("pointer.watchMotion").size(), 1u);
}

TEST(PointerLock, ARequestTheShellCannotCaptureForIsRefusedWithItsReason)
{
    const struct {
        const char* name;
        const char* smoke;
        bool key;
        const char* reason;
    } cases[] = {
        {"window not key", nullptr, false, "Pointer lock needs the window to have the focus."},
        {"smoke test", "1", true, "Pointer lock is not available: this session cannot capture the pointer."},
    };
    for (const auto& c : cases) {
        Launched f(c.smoke);
        f.platform.fakeToolkit.window->key = c.key;
        f.post(lock(true));
        EXPECT_EQ(f.evaluated(), std::vector<std::string>{"window.VeskPointerLock && window.VeskPointerLock.refused(\"" +
                                                          std::string(c.reason) + "\")"})
            << c.name;
        EXPECT_FALSE(f.mouse().captured()) << c.name;
        EXPECT_EQ(f.pointer().hiddenCount, 0) << c.name;
    }
}

TEST(PointerLock, EscapeEndsOnlyTheStandardLockAndNeverReachesThePage)
{
    Launched f;
    // The game's own capture leaves Escape to the game.
    f.post(capture(true));
    EXPECT_FALSE(f.pointer().pressEscape());
    f.post(lock(true));
    f.evaluated().clear();
    EXPECT_TRUE(f.pointer().pressEscape());
    // The page hears it as Escape, which also leaves its full screen.
    EXPECT_EQ(f.evaluated(), std::vector<std::string>{"window.VeskPointerLock && window.VeskPointerLock.released(true)"});
    EXPECT_FALSE(f.mouse().captured());
    EXPECT_EQ(f.pointer().hiddenCount, 0);
    EXPECT_FALSE(f.pointer().motionHeldBack);
    // Unlocked, the next Escape is the page's.
    EXPECT_FALSE(f.pointer().pressEscape());

    // A lock that passes to the game's capture gives Escape back too.
    f.post(lock(true));
    f.post(capture(true));
    EXPECT_FALSE(f.pointer().pressEscape());
    EXPECT_TRUE(f.mouse().captured());
    EXPECT_EQ(f.journal().startingWith("pointer.watchEscape").size(), f.journal().startingWith("pointer.unwatchEscape").size());
}

TEST(PointerLock, APageThatGoesAwayTakesTheCaptureWithItBeforeTheNextOneRuns)
{
    const struct {
        const char* name;
        void (*leave)(AppDelegate&);
    } ways[] = {
        {"reload or navigation", [](AppDelegate& d) { d.didCommitNavigation(); }},
        {"web process ended", [](AppDelegate& d) { d.webContentProcessDidTerminate(); }},
    };
    for (const auto& way : ways) {
        for (const bool standard : {true, false}) {
            Launched f;
            f.post(standard ? lock(true) : capture(true));
            ASSERT_TRUE(f.mouse().captured()) << way.name;
            f.evaluated().clear();
            testing::internal::CaptureStderr();
            way.leave(*f.delegate);
            testing::internal::GetCapturedStderr();
            EXPECT_FALSE(f.mouse().captured()) << way.name;
            EXPECT_EQ(f.pointer().hiddenCount, 0) << way.name;
            EXPECT_FALSE(f.pointer().motionHeldBack) << way.name;
            EXPECT_FALSE(f.pointer().pressEscape()) << way.name;
            // Nobody to tell: the old page is gone and the new one starts free.
            for (const auto& script : f.evaluated())
                EXPECT_EQ(script.find("released"), std::string::npos) << way.name << ": " << script;
        }
    }
}
