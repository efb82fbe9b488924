#pragma once
// Game controllers in the common console layout (south, east, west, north face
// buttons, two sticks, two analog triggers, a D-pad): whatever the device, its
// inputs arrive already mapped to that layout.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Subscription.h"

namespace platform {

// In this order, one bit each in a reading's button masks.
enum class PadButton : int {
    south,
    east,
    west,
    north,
    back,
    guide,
    start,
    leftStick,
    rightStick,
    leftShoulder,
    rightShoulder,
    dpadUp,
    dpadDown,
    dpadLeft,
    dpadRight,
};
inline constexpr int padButtonCount = 15;

// Sticks from -32768 to 32767 (x right, y down), triggers from 0 (at rest) to 32767.
enum class PadAxis : int { leftX, leftY, rightX, rightY, leftTrigger, rightTrigger };
inline constexpr int padAxisCount = 6;

constexpr std::uint32_t padBit(PadButton button) { return std::uint32_t{1} << static_cast<int>(button); }

struct PadInfo {
    // Unique for this connection of this device; a device that comes back gets a new one.
    std::uint32_t id = 0;
    std::string name;
    // USB (or Bluetooth) ids; 0 when the device has none.
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    bool rumble = false;
    bool triggerRumble = false;
};

struct PadReading {
    std::uint32_t id = 0;
    // Held now.
    std::uint32_t buttons = 0;
    // Went down at some moment since the previous reading, even if let go since.
    std::uint32_t pressedSince = 0;
    std::array<std::int16_t, padAxisCount> axes{};
};

// Main thread only.
class Gamepads {
public:
    virtual ~Gamepads() = default;
    // Starts looking for pads. `wake` runs on the main thread whenever devices
    // may have come or gone: the caller then reads. Nothing runs, and no time is
    // spent, while no device changes. The service stays on for the process's life.
    // Returns false, having said why once, when pads cannot be had at all.
    virtual bool start(std::function<void()> wake) = 0;
    // Takes the devices' news: opens pads that arrived since the last call,
    // forgets those gone, and takes in their input. The connected pads, in
    // order of arrival.
    virtual std::vector<PadInfo> pads() = 0;
    // Every open pad's state as pads() last took it, consuming the presses
    // since the last reading.
    virtual std::vector<PadReading> read() = 0;
    // Motor speeds 0 to 65535 (low: the strong, heavy motor; high: the weak,
    // fast one); the device stops by itself after `milliseconds`, or at once
    // with zero speeds. Unknown pads are ignored.
    virtual void rumble(std::uint32_t id, std::uint16_t low, std::uint16_t high, std::uint32_t milliseconds) = 0;
    // The same for the motors behind the triggers, on pads that have them.
    virtual void rumbleTriggers(std::uint32_t id, std::uint16_t left, std::uint16_t right,
                                std::uint32_t milliseconds) = 0;
};

} // namespace platform
