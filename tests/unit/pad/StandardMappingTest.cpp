/*
 * Checks the conversion of a raw pad reading into the browser's standard gamepad layout, first
 * piece by piece and then through StandardMapping::map. Buttons come from a bit mask, except that
 * two of them are fed by the trigger axes; the remaining four axes become doubles from -1 to 1.
 * Doubles are compared exactly, which works because the expected values come from the same
 * divisions.
 */
#include <gtest/gtest.h>

#include "main/pad/StandardMapping.h"

using platform::PadAxis;
using platform::PadButton;

TEST(StandardMapping, TableFollowsTheStandardLayout)
{
    using S = StandardMapping::Source;
    auto button = [](PadButton b) { return S{false, static_cast<int>(b)}; };
    auto trigger = [](PadAxis a) { return S{true, static_cast<int>(a)}; };
    const S expected[] = {
        button(PadButton::south),          button(PadButton::east),          button(PadButton::west),
        button(PadButton::north),          button(PadButton::leftShoulder),  button(PadButton::rightShoulder),
        trigger(PadAxis::leftTrigger),     trigger(PadAxis::rightTrigger),   button(PadButton::back),
        button(PadButton::start),          button(PadButton::leftStick),     button(PadButton::rightStick),
        button(PadButton::dpadUp),         button(PadButton::dpadDown),      button(PadButton::dpadLeft),
        button(PadButton::dpadRight),      button(PadButton::guide),
    };
    // The expected table is indexed without a bounds check, so it needs an entry for each index
    // below buttonCount.
    for (int i = 0; i < StandardMapping::buttonCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(StandardMapping::source(i).trigger, expected[i].trigger);
        EXPECT_EQ(StandardMapping::source(i).from, expected[i].from);
    }
}

TEST(StandardMapping, AxesReadRestAsZeroAndEndsAsOne)
{
    // Negative values divide by 32768 and positive ones by 32767, because the 16-bit range is
    // lopsided. A single divisor would miss one of the ends or overshoot it.
    const struct {
        std::int16_t in;
        double out;
    } cases[] = {{-32768, -1.0}, {-32767, -32767 / 32768.0}, {-1, -1 / 32768.0}, {0, 0.0},
                 {1, 1 / 32767.0},  {16384, 16384 / 32767.0},  {32767, 1.0}};
    for (const auto& c : cases) EXPECT_EQ(StandardMapping::axis(c.in), c.out) << c.in;
}

TEST(StandardMapping, EveryAxisStepStaysDistinct)
{
    double previous = StandardMapping::axis(-32768);
    // The counter is an int because a 16-bit one could not step past 32767 to end the loop. The
    // assertions stop at the first bad step instead of reporting thousands.
    for (int v = -32767; v <= 32767; ++v) {
        const double now = StandardMapping::axis(static_cast<std::int16_t>(v));
        ASSERT_GT(now, previous) << v;
        ASSERT_GE(now, -1.0);
        ASSERT_LE(now, 1.0);
        previous = now;
    }
}

TEST(StandardMapping, TriggersPressAboveTheBrowsersThreshold)
{
    // 30/255 of 32767 is 3854.9.
    const struct {
        std::int16_t in;
        bool pressed;
        bool touched;
    } cases[] = {{-5, false, false}, {0, false, false}, {1, false, true}, {3854, false, true},
                 {3855, true, true},  {32767, true, true}};
    // Touch starts at 1, well before the press at 3855, and a negative input gives the value 0
    // rather than a negative one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const auto b = StandardMapping::trigger(c.in);
        EXPECT_EQ(b.pressed, c.pressed);
        EXPECT_EQ(b.touched, c.touched);
        EXPECT_EQ(b.value, c.in <= 0 ? 0.0 : c.in / 32767.0);
    }
}

TEST(StandardMapping, ReadingInTheStandardOrder)
{
    platform::PadReading reading;
    reading.buttons = platform::padBit(PadButton::north) | platform::padBit(PadButton::guide) |
                      platform::padBit(PadButton::dpadLeft);
    // The fifth value, the left trigger at full, adds button 6 to the three set bits, which land
    // on 3, 14 and 16. The sixth, at rest, leaves button 7 at 0.
    reading.axes = {-32768, 32767, 0, 100, 32767, 0};
    const auto pad = StandardMapping::map(reading);
    std::vector<int> pressed;
    for (int i = 0; i < StandardMapping::buttonCount; ++i)
        if (pad.buttons[static_cast<std::size_t>(i)].pressed) pressed.push_back(i);
    EXPECT_EQ(pressed, (std::vector<int>{3, 6, 14, 16}));
    EXPECT_EQ(pad.buttons[3].value, 1.0);
    EXPECT_TRUE(pad.buttons[3].touched);
    EXPECT_EQ(pad.buttons[7].value, 0.0);
    EXPECT_EQ(pad.axes, (std::array<double, 4>{-1.0, 1.0, 0.0, 100 / 32767.0}));
}

TEST(StandardMapping, TapShorterThanAReadingStillShowsOnce)
{
    platform::PadReading reading;
    // Only pressedSince is set, as when a button went down and up between two readings. It counts
    // as pressed for this reading and ends once the bit is cleared.
    reading.pressedSince = platform::padBit(PadButton::south);
    EXPECT_TRUE(StandardMapping::map(reading).buttons[0].pressed);
    reading.pressedSince = 0;
    EXPECT_FALSE(StandardMapping::map(reading).buttons[0].pressed);
}
