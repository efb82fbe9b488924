/*
 * Converts a platform pad reading into the web's standard layout. A fixed table says, for each
 * standard button, which platform button bit or trigger axis feeds it, and map() walks that table,
 * then the stick axes.
 */
#include "main/pad/StandardMapping.h"

namespace StandardMapping {

namespace {

using platform::PadAxis;
using platform::PadButton;

constexpr Source button(PadButton b) { return {false, static_cast<int>(b)}; }
constexpr Source triggerAxis(PadAxis a) { return {true, static_cast<int>(a)}; }

// Standard buttons 0 to 16: the face buttons bottom, right, left, top; the
// shoulders; the triggers; back and start; the stick clicks; the D-pad up,
// down, left, right; the guide button in the middle.
constexpr std::array<Source, buttonCount> table{
    button(PadButton::south),        button(PadButton::east),         button(PadButton::west),
    button(PadButton::north),        button(PadButton::leftShoulder), button(PadButton::rightShoulder),
    triggerAxis(PadAxis::leftTrigger), triggerAxis(PadAxis::rightTrigger), button(PadButton::back),
    button(PadButton::start),        button(PadButton::leftStick),    button(PadButton::rightStick),
    button(PadButton::dpadUp),       button(PadButton::dpadDown),     button(PadButton::dpadLeft),
    button(PadButton::dpadRight),    button(PadButton::guide),
};

constexpr std::array<PadAxis, axisCount> axes{PadAxis::leftX, PadAxis::leftY, PadAxis::rightX, PadAxis::rightY};

} // namespace

// Unlike the plain indexing in map(), at() throws std::out_of_range for a bad index, a negative
// one included.
Source source(int index) { return table.at(static_cast<std::size_t>(index)); }

double axis(std::int16_t value) { return value < 0 ? value / 32768.0 : value / 32767.0; }

Button trigger(std::int16_t value)
{
    Button out;
    // With the threshold at 30/255, a raw 3854 is touched but not pressed, and 3855 is pressed.
    out.value = value <= 0 ? 0.0 : value / 32767.0;
    out.pressed = out.value > pressedThreshold;
    out.touched = out.value > 0;
    return out;
}

Pad map(const platform::PadReading& reading)
{
    Pad pad;
    // Merges buttons held now with those that went down since the last reading. Triggers take no
    // part in this: they follow their axis value alone.
    const std::uint32_t down = reading.buttons | reading.pressedSince;
    for (int i = 0; i < buttonCount; ++i) {
        const Source from = table[static_cast<std::size_t>(i)];
        Button& out = pad.buttons[static_cast<std::size_t>(i)];
        if (from.trigger) {
            out = trigger(reading.axes[static_cast<std::size_t>(from.from)]);
        } else {
            // For a button, the table's number is its bit position in the mask.
            const bool pressed = (down >> from.from) & 1U;
            out = {pressed ? 1.0 : 0.0, pressed, pressed};
        }
    }
    for (std::size_t i = 0; i < axes.size(); ++i)
        pad.axes[i] = axis(reading.axes[static_cast<std::size_t>(axes[i])]);
    return pad;
}

} // namespace StandardMapping
