/*
 * Starts the platform's pad service at the page's first request and then sends every change
 * through one refresh: it lists the pads, reads them while the window is active, lets the slots
 * work out what differs and passes that to the page's script. Wakes from the service, window
 * frames and focus changes all end there, and each refresh also decides whether the frame watch
 * goes on. Rumble runs the other way, from a checked page message to the motors of the pad its key
 * finds. started_ and live_ gate both directions.
 */
#include "main/pad/GamepadFeed.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "main/app/AppDelegate.h"

namespace {

using platform::PageValue;

// The page's script holds duration plus start delay to the same 5000. A lower limit here would
// drop effects the script has accepted, while their promises still resolve as complete.
constexpr double longestEffectMillis = 5000;

// A number the page posted, as the engine writes it (String(value)).
std::optional<double> numberOf(const PageValue& value)
{
    // A string that looks like a number is refused too; only the number kind goes on to be parsed.
    if (value.kind() != PageValue::Kind::number) return std::nullopt;
    const std::string text = value.description();
    double out = 0;
    // from_chars ignores the locale, so the decimal point is a point on every system.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be used up: "0.5" passes, "0.5x" stops early and is refused. from_chars
    // also accepts infinity and nan, hence the isfinite test.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(out)) return std::nullopt;
    return out;
}

std::optional<double> magnitude(const PageValue& message, const char* name)
{
    const auto value = numberOf(*message.member(name));
    // Values outside 0 to 1 are refused, not clamped: 1.2 gives nothing, and rumble() then drops
    // the whole message.
    if (!value || *value < 0 || *value > 1) return std::nullopt;
    return value;
}

} // namespace

// Only stores its references and sets up the slot filter; the pad service stays untouched until
// pageStarted().
GamepadFeed::GamepadFeed(std::weak_ptr<AppDelegate> app, platform::Toolkit& toolkit)
    : app_(std::move(app)), toolkit_(toolkit), slots_(PadFilter::fromEnvironment())
{
}

std::uint16_t GamepadFeed::motorSpeed(double magnitude)
{
    // The clamp keeps the result within 16 bits before the cast. 0 gives 0, 1 gives 65535, and 0.5
    // gives 32767.5, which lround takes away from zero to 32768.
    return static_cast<std::uint16_t>(std::lround(std::clamp(magnitude, 0.0, 1.0) * 65535));
}

bool GamepadFeed::windowActive() const
{
    // A delegate that is gone or has no window counts as inactive, so callers need no check of
    // their own.
    auto app = app_.lock();
    return app && app->window && app->window->isKeyWindow();
}

void GamepadFeed::pageStarted()
{
    if (!started_) {
        // A start that failed is not tried again, however many pages ask later.
        if (tried_) return;
        tried_ = true;
        std::weak_ptr<AppDelegate> weak = app_;
        // The callback holds the delegate weakly, so the subscription to the service does not keep
        // it alive, and a wake after its end does nothing.
        started_ = toolkit_.gamepads().start([weak] {
            if (auto self = weak.lock()) self->gamepadFeed().wake();
        });
        if (!started_) return;
        // focusChanged() ignores everything until the service has started, so the focus has to be
        // read here once.
        live_ = windowActive();
    }
    // A new page's script has empty slots and skips entries without an id for pads it does not
    // know, so the slots must describe every pad again before the refresh.
    slots_.resend();
    // As a fresh refresh, it keeps presses made before this page asked from being reported to it.
    refresh(true);
}

void GamepadFeed::wake()
{
    // Should a wake come while start() is still running, started_ is false and it is dropped;
    // pageStarted() refreshes right afterwards.
    if (started_) refresh();
}

void GamepadFeed::focusChanged()
{
    if (!started_) return;
    const bool active = windowActive();
    // A repeated notice with the same focus ends here, so it neither stops rumble nor clears
    // presses.
    if (active == live_) return;
    live_ = active;
    // stopRumble() does not look at live_, so it still reaches the motors, while rumble() already
    // refuses new effects.
    if (!live_) stopRumble();
    // What happened while the window was in the background stays there.
    refresh(live_);
}

void GamepadFeed::refresh(bool fresh)
{
    auto& service = toolkit_.gamepads();
    // The list is renewed without the focus as well, so pads that come and go in the background
    // are still noticed.
    pads_ = service.pads();
    // Stays empty while the window is inactive; the slots get live_ along with it and can tell
    // this from pads that gave no reading.
    std::vector<platform::PadReading> readings;
    if (live_) {
        readings = service.read();
        // pressedSince is cleared but the rest of the reading stays, so a button held down right
        // now still counts.
        if (fresh)
            for (auto& reading : readings) reading.pressedSince = 0;
    }
    const auto update = slots_.update(pads_, readings, live_);
    auto app = app_.lock();
    // Nothing is sent when the slots report no change. The update is pasted in as a script
    // expression, and the test in front makes the call do nothing on a page without the
    // VeskGamepads object.
    if (update && app && app->webView)
        app->webView->evaluateScript("window.VeskGamepads && window.VeskGamepads.update(" + *update + ")");
    // Runs even when nothing was sent, because the pads or the focus may have changed whether
    // frames are needed.
    followFrames();
}

void GamepadFeed::followFrames()
{
    auto app = app_.lock();
    // All of these must hold, or reading once per frame would go on with no pad to read or no page
    // allowed to see it.
    const bool wanted = started_ && live_ && slots_.anyPad() && app && app->window;
    if (!wanted) {
        frames_.reset();
        return;
    }
    // A running watch is kept; refresh() comes through here on every frame and must not subscribe
    // again each time.
    if (frames_) return;
    std::weak_ptr<AppDelegate> weak = app_;
    frames_ = app->window->watchFrames([weak] {
        if (auto self = weak.lock()) self->gamepadFeed().refresh();
    });
}

void GamepadFeed::stopRumble()
{
    auto& service = toolkit_.gamepads();
    // Goes by the list of the last refresh, and a duration of 0 with both speeds 0 is the stop.
    for (const auto& pad : pads_) {
        if (pad.rumble) service.rumble(pad.id, 0, 0, 0);
        if (pad.triggerRumble) service.rumbleTriggers(pad.id, 0, 0, 0);
    }
}

void GamepadFeed::rumble(const PageValue& message)
{
    // Effects asked for without the focus are dropped, not kept for later.
    if (!started_ || !live_) return;
    const auto key = numberOf(*message.member("pad"));
    const auto duration = numberOf(*message.member("duration"));
    const auto strong = magnitude(message, "strong"), weak = magnitude(message, "weak");
    const auto left = magnitude(message, "left"), right = magnitude(message, "right");
    // The key must be a whole number that fits 32 bits: 3 passes, 3.5 and -1 do not. The range is
    // tested before the cast below, since converting a double that does not fit is undefined.
    if (!key || *key < 0 || *key > 0xffffffff || *key != std::floor(*key)) return;
    // One bad value drops the whole message, so no effect plays with only part of its settings.
    if (!duration || *duration < 0 || *duration > longestEffectMillis || !strong || !weak || !left || !right) return;
    const platform::PadInfo* pad = slots_.find(static_cast<std::uint32_t>(*key));
    // The pad may have gone since the page asked. A pad without rumble also ends here, before its
    // triggers are considered.
    if (!pad || !pad->rumble) return;
    // Rounds to whole milliseconds: 16.5 becomes 17, and the limit above keeps the value well
    // within 32 bits.
    const auto milliseconds = static_cast<std::uint32_t>(std::lround(*duration));
    auto& service = toolkit_.gamepads();
    service.rumble(pad->id, motorSpeed(*strong), motorSpeed(*weak), milliseconds);
    // For a dual-rumble effect the script sends left and right as 0, so this call also ends a
    // trigger effect still playing.
    if (pad->triggerRumble) service.rumbleTriggers(pad->id, motorSpeed(*left), motorSpeed(*right), milliseconds);
}
