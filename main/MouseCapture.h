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
    MouseCapture(std::weak_ptr<AppDelegate> app, platform::Toolkit& toolkit);
    ~MouseCapture();
    MouseCapture(const MouseCapture&) = delete;
    MouseCapture& operator=(const MouseCapture&) = delete;

    // Hides and parks the pointer and starts delivering motion, when the window
    // is the key window and this is no smoke test.
    void capture();
    // Undoes a capture; `notify` tells the page when it did not ask for it.
    void release(bool notify);

    bool captured() const { return captured_; }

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

    std::weak_ptr<AppDelegate> app_;
    platform::Toolkit& toolkit_;
    bool captured_ = false;
    std::unique_ptr<platform::Subscription> monitor_;
    std::unique_ptr<platform::Timer> timer_;
    double dx_ = 0;
    double dy_ = 0;
    std::optional<platform::Point> park_; // warp coordinates
    double driftX_ = 0; // motion since the last warp
    double driftY_ = 0;
    bool toldPositionsOnly_ = false;
};
