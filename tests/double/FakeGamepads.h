#pragma once
// A test double of the game controllers: a test plugs pads in, presses and
// moves them and says when the devices changed; what the shell asks (starting,
// rumble) goes to the journal.
#include <functional>
#include <vector>

#include "platform/Gamepads.h"

namespace fake {

struct Journal;

class FakeGamepads : public platform::Gamepads {
public:
    explicit FakeGamepads(Journal& journal) : journal_(journal) {}
    bool start(std::function<void()> wake) override;
    std::vector<platform::PadInfo> pads() override;
    std::vector<platform::PadReading> read() override;
    void rumble(std::uint32_t id, std::uint16_t low, std::uint16_t high, std::uint32_t milliseconds) override;
    void rumbleTriggers(std::uint32_t id, std::uint16_t left, std::uint16_t right,
                        std::uint32_t milliseconds) override;

    // The devices: plugging and unplugging wakes the shell, as the system would.
    void plug(platform::PadInfo pad);
    void unplug(std::uint32_t id);
    void press(std::uint32_t id, platform::PadButton button);
    void letGo(std::uint32_t id, platform::PadButton button);
    void move(std::uint32_t id, platform::PadAxis axis, std::int16_t value);

    bool available = true; // false: start() refuses, as without the module
    bool started = false;
    int reads = 0;         // read() calls
    int padQueries = 0;    // pads() calls

private:
    platform::PadReading* reading(std::uint32_t id);

    Journal& journal_;
    std::function<void()> wake_;
    std::vector<platform::PadInfo> pads_;
    std::vector<platform::PadReading> state_;
};

} // namespace fake
