#pragma once
// The mouse pointer, for relative mouse look.
#include <functional>
#include <memory>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Subscription.h"

namespace platform {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Two coordinate spaces meet here. Display frames and window rectangles are
// global with the origin at the bottom left of the primary display, y upward;
// warp targets have the origin at the top left of the primary display, y downward.
class Pointer {
public:
    virtual ~Pointer() = default;
    // Every display's frame, the primary first; empty when none is known.
    virtual std::vector<Rect> displays() const = 0;
    // Hides the pointer over the main window and detaches it from the mouse:
    // the mouse then only produces motion deltas. show() undoes both.
    virtual void hide() = 0;
    virtual void show() = 0;
    virtual void warp(Point target) = 0;
    // While on, the window's content sees none of the pointer's motion: for a
    // capture that hands the page the motion itself, as a browser's pointer lock does.
    virtual void holdBackMotion(bool on) = 0;
    // Reports relative motion (x right, y down) of every mouse event on the main
    // thread, without taking the events away from the window. `onLost` runs when
    // the system ends the detachment on its own (a compositor lifting its lock).
    virtual std::unique_ptr<Subscription> watchMotion(std::function<void(double dx, double dy)> onMotion,
                                                      std::function<void()> onLost) = 0;
    // False when the session offers only pointer positions: motion then stops
    // where the hidden pointer meets the edge of the screen.
    virtual bool relativeMotion() = 0;
    // While the subscription lives, Escape pressed over the main window never
    // reaches the page: each press runs `onEscape`, and its release is kept
    // back as well, even when the subscription has ended in between.
    virtual std::unique_ptr<Subscription> watchEscape(std::function<void()> onEscape) = 0;
};

} // namespace platform
