#include "main/mouse/MouseCapture.h"

#include <charconv>
#include <cmath>

#include "main/app/AppDelegate.h"
#include "main/common/Log.h"

namespace {
constexpr double deliveryInterval = 1.0 / 120.0;
// Far enough that a warp per event is not needed (each warp is one more motion
// event for the window and the page), near enough that the pointer stays well
// inside any window the shell allows (at least 960 x 600).
constexpr double parkingSlack = 64;
constexpr const char* releaseScript = "window.VeskInput && window.VeskInput.released()";
constexpr const char* lockReleaseScript = "window.VeskPointerLock && window.VeskPointerLock.released()";
constexpr const char* lockEscapedScript = "window.VeskPointerLock && window.VeskPointerLock.released(true)";
} // namespace

MouseCapture::MouseCapture(std::weak_ptr<AppDelegate> app, platform::Toolkit& toolkit)
    : app_(std::move(app)), toolkit_(toolkit)
{
}

// A capture still in force when the shell goes away must not leave the pointer hidden.
MouseCapture::~MouseCapture()
{
    if (captured_) restorePointer();
}

platform::Point MouseCapture::parkingPoint(platform::Rect content, const std::vector<platform::Rect>& displays)
{
    const double top = displays.empty() ? content.y + content.height : displays.front().y + displays.front().height;
    return {content.x + content.width / 2, top - (content.y + content.height / 2)};
}

std::string MouseCapture::number(double value)
{
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    char text[64];
    // The shortest text that reads back exactly: tiny magnitudes in exponent
    // form, ordinary ones in plain decimals, huge ones however is shorter.
    const double magnitude = std::fabs(value);
    const auto result =
        value != 0 && magnitude < 1e-4 ? std::to_chars(text, text + sizeof text, value, std::chars_format::scientific)
        : magnitude < 1e16             ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                                       : std::to_chars(text, text + sizeof text, value);
    std::string out(text, result.ptr);
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

void MouseCapture::capture(Holder holder)
{
    if (captured_ && holder != holder_) {
        tellReleased();
        holder_ = holder;
        holdBackMotion(holder_ == Holder::pointerLock);
        keepEscape(holder_ == Holder::pointerLock);
        dx_ = 0;
        dy_ = 0;
    }
    if (captured_) return;
    auto app = app_.lock();
    if (!app || !app->window) return;
    if (!app->window->isKeyWindow() || app->smoke) return;

    captured_ = true;
    holder_ = holder;
    dx_ = 0;
    dy_ = 0;
    park_.reset();
    platform::Pointer& pointer = toolkit_.pointer();
    if (!pointer.relativeMotion() && !toldPositionsOnly_) {
        toldPositionsOnly_ = true;
        Log::line("mouse capture: this session reports pointer positions only; mouse look stops at the screen's edge");
    }
    pointer.hide();
    if (auto content = app->window->contentScreenRect()) park(parkingPoint(*content, pointer.displays()));

    // The callbacks die with the subscription and the timer, which this object owns.
    monitor_ = pointer.watchMotion(
        [this](double dx, double dy) {
            dx_ += dx;
            dy_ += dy;
            driftX_ += dx;
            driftY_ += dy;
            // The pointer only drifts where the session moves it despite the
            // detachment (X11): bring it back before it can leave the window.
            if (park_ && (std::fabs(driftX_) > parkingSlack || std::fabs(driftY_) > parkingSlack)) park(*park_);
            wake();
        },
        [this] { release(true); });
    holdBackMotion(holder_ == Holder::pointerLock);
    keepEscape(holder_ == Holder::pointerLock);
}

void MouseCapture::park(platform::Point point)
{
    park_ = point;
    driftX_ = 0;
    driftY_ = 0;
    toolkit_.pointer().warp(point);
}

// The delivery timer runs only while there is motion: the first event wakes it,
// so no delivery waits longer than one interval, and a tick with nothing to
// deliver puts it back to sleep. Deliveries stay at least one interval apart,
// since a new timer's first tick comes a full interval after the last one.
void MouseCapture::wake()
{
    if (captured_ && !timer_) timer_ = toolkit_.scheduleRepeating(deliveryInterval, [this] { tick(); });
}

void MouseCapture::tick()
{
    if (!captured_) return;
    auto app = app_.lock();
    // The focus-loss notice releases the pointer; this catches a switch it missed,
    // so the pointer never stays hidden over a window the player has left.
    if (app && app->window && !app->window->isKeyWindow()) {
        release(true);
        return;
    }
    if (dx_ == 0 && dy_ == 0) {
        timer_.reset();
        return;
    }
    const double dx = dx_;
    const double dy = dy_;
    dx_ = 0;
    dy_ = 0;
    if (!app || !app->webView) return;
    const std::string deltas = "(" + number(dx) + ", " + number(dy) + ")";
    if (holder_ == Holder::pointerLock)
        app->webView->evaluateScript("window.VeskPointerLock && window.VeskPointerLock.motion" + deltas);
    else
        app->webView->evaluateScript("window.VeskInput && window.VeskInput.mouse" + deltas);
}

void MouseCapture::release(bool notify)
{
    if (!captured_) return;
    captured_ = false;
    restorePointer();
    if (notify) tellReleased();
}

void MouseCapture::release(Holder holder)
{
    if (captured_ && holder_ == holder) release(false);
}

// The standard lock's page gets only the shell's motion, as in a browser; the
// bridge's page keeps seeing the engine's own mouse events.
void MouseCapture::holdBackMotion(bool on)
{
    if (on == motionHeldBack_) return;
    motionHeldBack_ = on;
    toolkit_.pointer().holdBackMotion(on);
}

// Escape ends the standard lock, as in a browser, and the page never sees that
// key press; the bridge's game handles its own keys.
void MouseCapture::keepEscape(bool on)
{
    if (!on) escape_.reset();
    else if (!escape_) escape_ = toolkit_.pointer().watchEscape([this] { escaped(); });
}

void MouseCapture::escaped()
{
    if (!captured_ || holder_ != Holder::pointerLock) return;
    captured_ = false;
    restorePointer();
    if (auto app = app_.lock(); app && app->webView) app->webView->evaluateScript(lockEscapedScript);
}

void MouseCapture::tellReleased()
{
    if (auto app = app_.lock(); app && app->webView)
        app->webView->evaluateScript(holder_ == Holder::pointerLock ? lockReleaseScript : releaseScript);
}

// The pointer comes back where it was parked, not wherever it had drifted.
void MouseCapture::restorePointer()
{
    holdBackMotion(false);
    escape_.reset();
    monitor_.reset();
    timer_.reset();
    if (park_) toolkit_.pointer().warp(*park_);
    toolkit_.pointer().show();
}
