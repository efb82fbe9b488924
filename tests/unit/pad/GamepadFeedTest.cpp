/*
 * Drives the app delegate over a fake window and fake pads, then reads the outcome from one shared
 * journal of text lines. Page messages go in through post, while pad changes, frames and focus
 * events are fired on the fakes; out come scripts evaluated in the view and calls on the pads. The
 * journal is cumulative, so counts such as updates().size() run on from step to step until it is
 * cleared. A pad plugged before the page sends its gamepads command stays unreported until then.
 */
#include <gtest/gtest.h>

#include "tests/unit/app/AppDelegateFixture.h"

namespace {

using platform::PadButton;
constexpr const char* updateCall = "view.evaluate window.VeskGamepads && window.VeskGamepads.update(";

struct PadsFixture : AppDelegateFixture {
    PadsFixture()
    {
        testing::internal::CaptureStdout();
        launch();
        testing::internal::GetCapturedStdout();
        journal().lines.clear();
    }
    fake::FakeGamepads& pads() { return platform.fakeToolkit.fakePads; }
    fake::FakeWindow& window() { return *platform.fakeToolkit.window; }
    std::vector<std::string> updates() const { return platform.journal.startingWith(updateCall); }
    void startPage() { post(message({{"cmd", "gamepads"}})); }
    void rumble(JsonValue::Object fields)
    {
        // The fields arrive by value, so the command is added to a copy and a const list, like the
        // refused cases below, can be passed in.
        fields.insert(fields.begin(), {"cmd", "gamepadRumble"});
        post(message(std::move(fields)));
    }
    void focus(bool key)
    {
        // Flags first, event second: a handler that asks the window during the event then finds
        // the state it announces.
        window().key = key;
        window().active = key;
        window().fire(key ? platform::WindowEvent::didBecomeActive : platform::WindowEvent::didResignKey);
    }
};

platform::PadInfo rumbler(std::uint32_t id, bool triggers = false)
{
    return {id, "Pad", 0x045e, 0x028e, true, triggers};
}

} // namespace

TEST(GamepadFeed, NothingRunsUntilThePageUsesPads)
{
    PadsFixture f;
    EXPECT_FALSE(f.pads().started);
    f.pads().plug(rumbler(1));
    f.window().frame();
    // A pad is plugged and a frame has passed, yet the pads were not even queried: the page's
    // command starts the work, not the hardware.
    EXPECT_EQ(f.pads().padQueries, 0);
    EXPECT_TRUE(f.updates().empty());
    f.startPage();
    EXPECT_TRUE(f.journal().contains("pads.start"));
    EXPECT_EQ(f.updates().size(), 1u);
}

TEST(GamepadFeed, WithoutAPadNoFrameIsWatched)
{
    PadsFixture f;
    f.startPage();
    EXPECT_FALSE(f.window().watchingFrames());
    EXPECT_TRUE(f.updates().empty());
    f.pads().plug(rumbler(1));
    EXPECT_TRUE(f.window().watchingFrames());
    EXPECT_EQ(f.updates().size(), 1u);
    f.pads().unplug(1);
    EXPECT_FALSE(f.window().watchingFrames());
    EXPECT_TRUE(f.journal().contains("window.unwatchFrames"));
    EXPECT_EQ(f.updates().size(), 2u);
}

TEST(GamepadFeed, OneUpdateAFrameAndOnlyForChanges)
{
    PadsFixture f;
    f.startPage();
    f.pads().plug(rumbler(1));
    // Plugging may already have read the pad, so reads are counted from here. Two frames add two
    // reads but no update, since nothing differs from what the page was last told.
    const int reads = f.pads().reads;
    f.window().frame();
    f.window().frame();
    EXPECT_EQ(f.updates().size(), 1u);
    EXPECT_EQ(f.pads().reads, reads + 2);
    f.pads().press(1, PadButton::south);
    f.pads().move(1, platform::PadAxis::leftX, 100);
    f.window().frame();
    EXPECT_EQ(f.updates().size(), 2u);
}

TEST(GamepadFeed, TheBackgroundGetsNoInputAndNoRumble)
{
    PadsFixture f;
    f.startPage();
    f.pads().plug(rumbler(1, true));
    f.pads().press(1, PadButton::south);
    f.window().frame();
    ASSERT_EQ(f.updates().size(), 2u);
    f.focus(false);
    // Untouched, the motors stopped, no frames read.
    ASSERT_EQ(f.updates().size(), 3u);
    EXPECT_NE(f.updates().back().find("\"p\":0"), std::string::npos);
    EXPECT_TRUE(f.journal().contains("pads.rumble 1 0 0 0"));
    EXPECT_TRUE(f.journal().contains("pads.rumbleTriggers 1 0 0 0"));
    EXPECT_FALSE(f.window().watchingFrames());
    // A tap in the background, and a rumble asked for then, go nowhere.
    f.pads().press(1, PadButton::east);
    f.pads().letGo(1, PadButton::east);
    f.rumble({{"pad", 1}, {"strong", 1.0}, {"weak", 1.0}, {"left", 0.0}, {"right", 0.0}, {"duration", 100}});
    // A full-strength request would be logged with 65535, a prefix that the zeros of the earlier
    // stop do not match.
    EXPECT_TRUE(f.journal().startingWith("pads.rumble 1 65535").empty());
    f.focus(true);
    ASSERT_EQ(f.updates().size(), 4u);
    // Back: the button held throughout shows, the tap does not.
    EXPECT_NE(f.updates().back().find("\"p\":1,"), std::string::npos) << f.updates().back();
    EXPECT_TRUE(f.window().watchingFrames());
}

TEST(GamepadFeed, RumbleGoesToThePadWhenItsFieldsHold)
{
    PadsFixture f;
    f.startPage();
    f.pads().plug(rumbler(1, true));
    f.pads().plug({2, "No motors", 1, 2, false, false});
    f.journal().lines.clear();
    // Strengths from 0 to 1 scale to 16 bits: 0.5 gives 32767.5, rounded to 32768, and 0.25 gives
    // 16383.75, rounded to 16384. Main motors and triggers are separate calls sharing one
    // duration.
    f.rumble({{"pad", 1}, {"strong", 1.0}, {"weak", 0.5}, {"left", 0.25}, {"right", 0.0}, {"duration", 200}});
    EXPECT_EQ(f.journal().startingWith("pads."),
              (std::vector<std::string>{"pads.rumble 1 65535 32768 200", "pads.rumbleTriggers 1 16384 0 200"}));
    // Rows fail on a strength outside 0 to 1, a duration above 5000, negative or left out, a pad
    // key that is text or a fraction, a pad not plugged, or one without motors. The request is
    // dropped whole, so no trigger call is made either.
    const JsonValue::Object refused[] = {
        {{"pad", 1}, {"strong", 1.5}, {"weak", 0.0}, {"left", 0.0}, {"right", 0.0}, {"duration", 10}},
        {{"pad", 1}, {"strong", -0.1}, {"weak", 0.0}, {"left", 0.0}, {"right", 0.0}, {"duration", 10}},
        {{"pad", 1}, {"strong", 1.0}, {"weak", 0.0}, {"left", 0.0}, {"right", 0.0}, {"duration", 5001}},
        {{"pad", 1}, {"strong", 1.0}, {"weak", 0.0}, {"left", 0.0}, {"right", 0.0}, {"duration", -1}},
        {{"pad", 1}, {"strong", 1.0}, {"weak", 0.0}, {"left", 0.0}, {"right", 0.0}},
        {{"pad", "1"}, {"strong", 1.0}, {"weak", 0.0}, {"left", 0.0}, {"right", 0.0}, {"duration", 10}},
        {{"pad", 1.5}, {"strong", 1.0}, {"weak", 0.0}, {"left", 0.0}, {"right", 0.0}, {"duration", 10}},
        {{"pad", 9}, {"strong", 1.0}, {"weak", 0.0}, {"left", 0.0}, {"right", 0.0}, {"duration", 10}},
        {{"pad", 2}, {"strong", 1.0}, {"weak", 0.0}, {"left", 0.0}, {"right", 0.0}, {"duration", 10}},
    };
    f.journal().lines.clear();
    for (const auto& fields : refused) f.rumble(fields);
    EXPECT_TRUE(f.journal().startingWith("pads.").empty()) << f.journal().startingWith("pads.")[0];
}

TEST(GamepadFeed, MotorSpeedsRound)
{
    EXPECT_EQ(GamepadFeed::motorSpeed(0), 0);
    EXPECT_EQ(GamepadFeed::motorSpeed(0.25), 16384);
    EXPECT_EQ(GamepadFeed::motorSpeed(0.75), 49151);
    EXPECT_EQ(GamepadFeed::motorSpeed(1), 65535);
}

TEST(GamepadFeed, ANewPageHearsOfEveryPad)
{
    PadsFixture f;
    f.startPage();
    f.pads().plug(rumbler(1));
    f.pads().plug(rumbler(2));
    const auto before = f.updates().size();
    // A repeated start message stands for a new page: both pads come again in one update, the id
    // field marking a full entry, but the pads are not started twice.
    f.startPage();
    ASSERT_EQ(f.updates().size(), before + 1);
    EXPECT_NE(f.updates().back().find("{\"i\":1,\"k\":2,\"id\""), std::string::npos) << f.updates().back();
    EXPECT_EQ(std::count(f.journal().lines.begin(), f.journal().lines.end(), "pads.start"), 1);
}

TEST(GamepadFeed, WithoutPadsThePageHearsNothing)
{
    PadsFixture f;
    f.pads().available = false;
    f.startPage();
    f.startPage();
    // One refusal for two page requests: a start that failed is not tried again.
    EXPECT_EQ(f.journal().startingWith("pads.start"), std::vector<std::string>{"pads.start refused"});
    EXPECT_TRUE(f.updates().empty());
    EXPECT_FALSE(f.window().watchingFrames());
}

TEST(GamepadFeed, QuittingStopsTheMotors)
{
    PadsFixture f;
    f.startPage();
    f.pads().plug(rumbler(1));
    // 5000 is the longest duration accepted, as 5001 is refused above. The motors are still due to
    // run at quit, hence the explicit zeros.
    f.rumble({{"pad", 1}, {"strong", 1.0}, {"weak", 1.0}, {"left", 0.0}, {"right", 0.0}, {"duration", 5000}});
    f.platform.fakeToolkit.systemQuit();
    EXPECT_EQ(f.journal().startingWith("pads.rumble 1"),
              (std::vector<std::string>{"pads.rumble 1 65535 65535 5000", "pads.rumble 1 0 0 0"}));
}
