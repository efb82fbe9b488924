#include "tests/double/FakeGamepads.h"

#include <algorithm>

#include "tests/double/FakePlatform.h"

namespace fake {

bool FakeGamepads::start(std::function<void()> wake)
{
    journal_.add(std::string("pads.start") + (available ? "" : " refused"));
    if (!available) return false;
    started = true;
    wake_ = std::move(wake);
    return true;
}

std::vector<platform::PadInfo> FakeGamepads::pads()
{
    ++padQueries;
    return pads_;
}

std::vector<platform::PadReading> FakeGamepads::read()
{
    ++reads;
    auto out = state_;
    for (auto& r : state_) r.pressedSince = 0;
    return out;
}

void FakeGamepads::rumble(std::uint32_t id, std::uint16_t low, std::uint16_t high, std::uint32_t milliseconds)
{
    journal_.add("pads.rumble " + std::to_string(id) + " " + std::to_string(low) + " " + std::to_string(high) + " " +
                 std::to_string(milliseconds));
}

void FakeGamepads::rumbleTriggers(std::uint32_t id, std::uint16_t left, std::uint16_t right,
                                  std::uint32_t milliseconds)
{
    journal_.add("pads.rumbleTriggers " + std::to_string(id) + " " + std::to_string(left) + " " +
                 std::to_string(right) + " " + std::to_string(milliseconds));
}

platform::PadReading* FakeGamepads::reading(std::uint32_t id)
{
    auto it = std::find_if(state_.begin(), state_.end(), [id](const auto& r) { return r.id == id; });
    return it == state_.end() ? nullptr : &*it;
}

void FakeGamepads::plug(platform::PadInfo pad)
{
    platform::PadReading rest;
    rest.id = pad.id;
    state_.push_back(rest);
    pads_.push_back(std::move(pad));
    if (wake_) wake_();
}

void FakeGamepads::unplug(std::uint32_t id)
{
    pads_.erase(std::remove_if(pads_.begin(), pads_.end(), [id](const auto& p) { return p.id == id; }), pads_.end());
    state_.erase(std::remove_if(state_.begin(), state_.end(), [id](const auto& r) { return r.id == id; }),
                 state_.end());
    if (wake_) wake_();
}

void FakeGamepads::press(std::uint32_t id, platform::PadButton button)
{
    if (auto* r = reading(id)) {
        r->buttons |= platform::padBit(button);
        r->pressedSince |= platform::padBit(button);
    }
}

void FakeGamepads::letGo(std::uint32_t id, platform::PadButton button)
{
    if (auto* r = reading(id)) r->buttons &= ~platform::padBit(button);
}

void FakeGamepads::move(std::uint32_t id, platform::PadAxis axis, std::int16_t value)
{
    if (auto* r = reading(id)) r->axes[static_cast<std::size_t>(axis)] = value;
}

} // namespace fake
