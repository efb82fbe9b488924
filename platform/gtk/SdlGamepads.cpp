/*
 * Keeps a list of open SDL controllers, keyed by SDL's instance id, and turns their state into
 * plain readings. The device watch calls the wake function given to start. It is pads() that pumps
 * SDL: it updates the devices, drains the event queue, closes pads that went and opens new ones.
 * Then read() copies the state of the open pads and takes the presses gathered since the last
 * read. Rumble calls look the pad up by id and set a timer for the end of the effect.
 */
#include "platform/gtk/SdlGamepads.h"

#include <algorithm>
#include <cstdio>

namespace platform::gtk {

namespace {

// A little after the end, so SDL's own clock has passed it too.
constexpr std::uint32_t effectEndSlackMs = 2;

} // namespace

SdlGamepads::~SdlGamepads()
{
    // The timers carry a pointer to this object, so they must be gone before it is.
    for (guint source : effectEnds_) g_source_remove(source);
    watch_.reset();
    for (auto& pad : open_) SDL_GameControllerClose(pad.controller);
}

bool SdlGamepads::start(std::function<void()> wake)
{
    // A repeated call keeps the first wake function and drops the new one.
    if (started_) return true;
    // The shell has its own signal handling; SDL must not take SIGINT or SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL has no window of its own to have the focus: the shell decides.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "[native] no gamepads: SDL could not start (%s)\n", SDL_GetError());
        return false;
    }
    // Only these are read; the rest would only fill the queue.
    for (Uint32 type : {SDL_JOYAXISMOTION, SDL_JOYBALLMOTION, SDL_JOYHATMOTION, SDL_CONTROLLERAXISMOTION,
                        SDL_CONTROLLERBUTTONUP, SDL_CONTROLLERTOUCHPADDOWN, SDL_CONTROLLERTOUCHPADMOTION,
                        SDL_CONTROLLERTOUCHPADUP, SDL_CONTROLLERSENSORUPDATE, SDL_JOYBATTERYUPDATED})
        SDL_EventState(type, SDL_IGNORE);
    // Set only once SDL runs; until then pump does nothing and pads() returns an empty list.
    started_ = true;
    watch_ = std::make_unique<SdlDeviceWatch>(std::move(wake));
    return true;
}

SdlGamepads::Open* SdlGamepads::find(std::uint32_t id)
{
    // The pointer leads into open_, so it holds only until a pad is added or closed.
    auto it = std::find_if(open_.begin(), open_.end(), [id](const Open& pad) { return pad.info.id == id; });
    return it == open_.end() ? nullptr : &*it;
}

void SdlGamepads::close(std::size_t index)
{
    SDL_GameControllerClose(open_[index].controller);
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(index));
}

void SdlGamepads::openArrivals()
{
    // Device indices shift as devices go: look at each one now, not at what the event said.
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
        // The scan covers every device, including pads already open, so find keeps a pad from
        // being opened twice.
        if (instance < 0 || find(static_cast<std::uint32_t>(instance)) || !SDL_IsGameController(index)) continue;
        SDL_GameController* controller = SDL_GameControllerOpen(index);
        if (!controller) continue;
        Open pad;
        pad.controller = controller;
        pad.info.id = static_cast<std::uint32_t>(instance);
        const char* name = SDL_GameControllerName(controller);
        pad.info.name = name && *name ? name : "Gamepad";
        pad.info.vendor = SDL_GameControllerGetVendor(controller);
        pad.info.product = SDL_GameControllerGetProduct(controller);
        pad.info.rumble = SDL_GameControllerHasRumble(controller) == SDL_TRUE;
        pad.info.triggerRumble = SDL_GameControllerHasRumbleTriggers(controller) == SDL_TRUE;
        open_.push_back(std::move(pad));
    }
}

void SdlGamepads::pump()
{
    if (!started_) return;
    SDL_JoystickUpdate();
    bool arrivals = false;
    SDL_Event event;
    // Taken without pumping again (SDL_PollEvent would update every device once more).
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_JOYDEVICEADDED: arrivals = true; break;
        case SDL_CONTROLLERBUTTONDOWN:
            // Bits pile up over several pumps until read() clears them: button 3 sets the value 8.
            // The bound keeps the shift within the buttons that are reported, and presses of a pad
            // not open yet are passed over.
            if (Open* pad = find(static_cast<std::uint32_t>(event.cbutton.which));
                pad && event.cbutton.button < padButtonCount)
                pad->pressedSince |= std::uint32_t{1} << event.cbutton.button;
            break;
        default: break;
        }
    }
    // Walks backwards because close shifts the later pads down: with three pads the order is 2, 1,
    // 0, and none is skipped.
    for (std::size_t i = open_.size(); i-- > 0;)
        if (!SDL_GameControllerGetAttached(open_[i].controller)) close(i);
    // One scan after the queue is empty serves all arrivals, however many events announced them.
    if (arrivals) openArrivals();
}

std::vector<PadInfo> SdlGamepads::pads()
{
    pump();
    std::vector<PadInfo> out;
    out.reserve(open_.size());
    for (const auto& pad : open_) out.push_back(pad.info);
    return out;
}

// Does not pump, so the values are those of the last update, and a new pad appears only after
// pads() has opened it.
std::vector<PadReading> SdlGamepads::read()
{
    std::vector<PadReading> out;
    out.reserve(open_.size());
    for (auto& pad : open_) {
        PadReading reading;
        reading.id = pad.info.id;
        for (int b = 0; b < padButtonCount; ++b)
            if (SDL_GameControllerGetButton(pad.controller, static_cast<SDL_GameControllerButton>(b)))
                reading.buttons |= std::uint32_t{1} << b;
        for (int a = 0; a < padAxisCount; ++a)
            reading.axes[static_cast<std::size_t>(a)] =
                SDL_GameControllerGetAxis(pad.controller, static_cast<SDL_GameControllerAxis>(a));
        reading.pressedSince = pad.pressedSince;
        // Each press is handed out once. A button pressed and released between two reads shows
        // here though its bit in buttons is clear.
        pad.pressedSince = 0;
        out.push_back(reading);
    }
    return out;
}

void SdlGamepads::updateAt(std::uint32_t milliseconds)
{
    // An effect of 200 ms gets its update after 202 ms. Overlapping effects each have their own
    // timer.
    effectEnds_.push_back(g_timeout_add(milliseconds + effectEndSlackMs, &SdlGamepads::onEffectEnd, this));
}

gboolean SdlGamepads::onEffectEnd(gpointer data)
{
    auto* self = static_cast<SdlGamepads*>(data);
    // The running source's id tells which timer fired. It leaves the list here, since the
    // destructor must not remove a source that has already ended.
    const guint current = g_source_get_id(g_main_current_source());
    self->effectEnds_.erase(std::remove(self->effectEnds_.begin(), self->effectEnds_.end(), current),
                            self->effectEnds_.end());
    // Events this update queues are taken at the next read.
    SDL_JoystickUpdate();
    return G_SOURCE_REMOVE;
}

void SdlGamepads::rumble(std::uint32_t id, std::uint16_t low, std::uint16_t high, std::uint32_t milliseconds)
{
    Open* pad = find(id);
    if (!pad) return;
    // SDL takes a zero length as "until told otherwise".
    if (milliseconds == 0) low = high = 0;
    SDL_GameControllerRumble(pad->controller, low, high, milliseconds);
    // A stop, or an effect with both strengths at zero, has no end to wait for and needs no timer.
    if (milliseconds && (low || high)) updateAt(milliseconds);
}

void SdlGamepads::rumbleTriggers(std::uint32_t id, std::uint16_t left, std::uint16_t right, std::uint32_t milliseconds)
{
    Open* pad = find(id);
    if (!pad) return;
    // As in rumble, a zero length means stop, so the strengths are cleared too.
    if (milliseconds == 0) left = right = 0;
    SDL_GameControllerRumbleTriggers(pad->controller, left, right, milliseconds);
    if (milliseconds && (left || right)) updateAt(milliseconds);
}

} // namespace platform::gtk
