#pragma once
// Relative pointer capture for the game. The delegate creates it on first use.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Toolkit.h"

class AppDelegate;

class MouseCapture {
public:
    // Who asked for the capture: the game through the bridge, or the page
    // through the web's standard pointer lock. One capture serves whichever
    // asked last.
    enum class Holder { bridge, pointerLock };

    MouseCapture(std::weak_ptr<AppDelegate> app, platform::Toolkit& toolkit);
    ~MouseCapture();
    MouseCapture(const MouseCapture&) = delete;
    MouseCapture& operator=(const MouseCapture&) = delete;

    // Hides and parks the pointer and starts delivering motion, when the window
    // is the key window and this is no smoke test. A capture held for the other
    // API passes to `holder`, which the other is told as a release.
    void capture(Holder holder = Holder::bridge);
    // Undoes a capture; `notify` tells the page when it did not ask for it.
    void release(bool notify);
    // Undoes a capture only while `holder` has it.
    void release(Holder holder);

    bool captured() const { return captured_; }
    Holder holder() const { return holder_; }

    // Where the pointer is parked: the middle of `content` (global, y up),
    // flipped against the primary display's top edge into warp coordinates.
    static platform::Point parkingPoint(platform::Rect content, const std::vector<platform::Rect>& displays);
    // A JavaScript number literal that reads back as exactly `value`; whole
    // numbers keep ".0".
    static std::string number(double value);

private:
    void park(platform::Point point);
    void wake();
    void tick();
    void restorePointer();
    void tellReleased();
    void holdBackMotion(bool on);
    void keepEscape(bool on);
    void escaped();

    std::weak_ptr<AppDelegate> app_;
    platform::Toolkit& toolkit_;
    bool captured_ = false;
    Holder holder_ = Holder::bridge;
    bool motionHeldBack_ = false;
    std::unique_ptr<platform::Subscription> monitor_;
    std::unique_ptr<platform::Subscription> escape_; // while the standard lock holds the capture
    std::unique_ptr<platform::Timer> timer_;
    double dx_ = 0;
    double dy_ = 0;
    std::optional<platform::Point> park_; // warp coordinates
    double driftX_ = 0; // motion since the last warp
    double driftY_ = 0;
    bool toldPositionsOnly_ = false;
};
