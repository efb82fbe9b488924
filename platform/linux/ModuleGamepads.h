#pragma once
// Game controllers through the bundle's pad module, loaded when pads are first
// asked for: SDL and what it links stay out of the start, and a page that
// never uses the Gamepad API never loads them. Without the module there are
// no pads, said once.
#include <memory>
#include <optional>

#include "platform/Gamepads.h"
#include "platform/linux/SharedModule.h"

namespace platform::posix {

// The module's entry point: a new service (the caller owns it).
using MakeGamepads = Gamepads*();
inline constexpr const char* padModuleName = "vesk_pad.so";
inline constexpr const char* padModuleEntry = "vesk_make_gamepads";

class ModuleGamepads : public Gamepads {
public:
    bool start(std::function<void()> wake) override;
    std::vector<PadInfo> pads() override;
    std::vector<PadReading> read() override;
    void rumble(std::uint32_t id, std::uint16_t low, std::uint16_t high, std::uint32_t milliseconds) override;
    void rumbleTriggers(std::uint32_t id, std::uint16_t left, std::uint16_t right, std::uint32_t milliseconds) override;

private:
    bool tried_ = false;
    bool started_ = false;
    std::optional<SharedModule> module_;
    // After the module, so it goes before the code it runs.
    std::unique_ptr<Gamepads> pads_;
};

} // namespace platform::posix
