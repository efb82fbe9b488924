#pragma once
// Game controllers through SDL's game-controller layer: it knows the mappings
// of common pads and of the Steam Deck, honours the variables Steam sets for
// the games it starts (mappings for its virtual pad, physical pads to ignore),
// reads /dev/input where udev is missing, and drives the motors. SDL is only
// asked when a device came or went, or when the caller reads.
#include <SDL.h>
#include <memory>
#include <vector>

#include "platform/Gamepads.h"
#include "platform/gtk/SdlDeviceWatch.h"

namespace platform::gtk {

class SdlGamepads : public Gamepads {
public:
    SdlGamepads() = default;
    ~SdlGamepads() override;
    SdlGamepads(const SdlGamepads&) = delete;
    SdlGamepads& operator=(const SdlGamepads&) = delete;

    bool start(std::function<void()> wake) override;
    std::vector<PadInfo> pads() override;
    std::vector<PadReading> read() override;
    void rumble(std::uint32_t id, std::uint16_t low, std::uint16_t high, std::uint32_t milliseconds) override;
    void rumbleTriggers(std::uint32_t id, std::uint16_t left, std::uint16_t right, std::uint32_t milliseconds) override;

private:
    struct Open {
        SDL_GameController* controller = nullptr;
        PadInfo info;
        std::uint32_t pressedSince = 0;
    };
    // Lets SDL read the devices, then takes its news: arrivals, departures, presses.
    void pump();
    void openArrivals();
    void close(std::size_t index);
    Open* find(std::uint32_t id);
    // SDL stops a motor only when it is next updated: one update when the effect ends.
    void updateAt(std::uint32_t milliseconds);
    static gboolean onEffectEnd(gpointer self);

    bool started_ = false;
    std::vector<Open> open_;
    std::unique_ptr<SdlDeviceWatch> watch_;
    std::vector<guint> effectEnds_;
};

} // namespace platform::gtk
