#pragma once
// The web's standard gamepad layout: 17 buttons and 4 axes in a fixed order,
// each button with a value from 0 to 1 and whether it counts as pressed and
// as touched, each axis from -1 to 1.
#include <array>
#include <cstdint>

#include "platform/Gamepads.h"

namespace StandardMapping {

inline constexpr int buttonCount = 17;
inline constexpr int axisCount = 4;
// An analog trigger counts as pressed above this value, as browsers have it.
inline constexpr double pressedThreshold = 30.0 / 255.0;

struct Button {
    double value = 0;
    bool pressed = false;
    bool touched = false;
    friend bool operator==(const Button&, const Button&) = default;
};

struct Pad {
    std::array<Button, buttonCount> buttons{};
    std::array<double, axisCount> axes{};
    friend bool operator==(const Pad&, const Pad&) = default;
};

// Where standard button `index` comes from: a pad button, or a trigger axis.
struct Source {
    bool trigger = false;
    int from = 0; // a platform::PadButton, or a platform::PadAxis for a trigger
};
Source source(int index);

// A stick axis: -32768 to -1 divided by 32768, 0 to 32767 by 32767, so rest
// reads exactly 0, both ends exactly -1 and 1, and every step stays distinct.
double axis(std::int16_t value);
// A trigger: 0 to 32767 as 0 to 1 (values below 0 count as 0).
Button trigger(std::int16_t value);

// A reading in the standard layout. A button that went down since the
// previous reading counts as pressed even when it is already up again, so a
// tap shorter than a frame still shows for one.
Pad map(const platform::PadReading& reading);

} // namespace StandardMapping
