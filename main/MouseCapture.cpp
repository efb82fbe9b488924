#include "main/MouseCapture.h"

#include <charconv>
#include <cmath>

#include "main/AppDelegate.h"

namespace {
constexpr double deliveryInterval = 1.0 / 120.0;
constexpr const char* releaseScript = "window.VeskInput && window.VeskInput.released()";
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

void MouseCapture::capture()
{
    if (captured_) return;
    auto app = app_.lock();
    if (!app || !app->window) return;
    if (!app->window->isKeyWindow() || app->smoke) return;

    captured_ = true;
    dx_ = 0;
    dy_ = 0;
    platform::Pointer& pointer = toolkit_.pointer();
    pointer.hide();
    if (auto content = app->window->contentScreenRect()) pointer.warp(parkingPoint(*content, pointer.displays()));

    // The callbacks die with the subscription and the timer, which this object owns.
    monitor_ = pointer.watchMotion([this](double dx, double dy) {
        dx_ += dx;
        dy_ += dy;
    });
    timer_ = toolkit_.scheduleRepeating(deliveryInterval, [this] { tick(); });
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
    if (dx_ == 0 && dy_ == 0) return;
    const double dx = dx_;
    const double dy = dy_;
    dx_ = 0;
    dy_ = 0;
    if (app && app->webView)
        app->webView->evaluateScript("window.VeskInput && window.VeskInput.mouse(" + number(dx) + ", " + number(dy) +
                                     ")");
}

void MouseCapture::release(bool notify)
{
    if (!captured_) return;
    captured_ = false;
    restorePointer();
    if (!notify) return;
    if (auto app = app_.lock(); app && app->webView) app->webView->evaluateScript(releaseScript);
}

void MouseCapture::restorePointer()
{
    monitor_.reset();
    timer_.reset();
    toolkit_.pointer().show();
}
