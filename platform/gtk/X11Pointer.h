#pragma once
// A private connection to the X display for pointer capture: cursor hiding
// (XFixes), warping, and XInput2 raw motion read on the GLib main loop.
#include <functional>
#include <glib.h>
#include <memory>
#include <optional>
#include <string>

#include "platform/Pointer.h"

typedef struct _XDisplay Display;

namespace platform::gtk {

class X11Pointer {
public:
    // Null when the display cannot be opened or lacks XInput2 or XFixes.
    static std::unique_ptr<X11Pointer> open(const std::string& displayName);
    ~X11Pointer();
    X11Pointer(const X11Pointer&) = delete;
    X11Pointer& operator=(const X11Pointer&) = delete;

    void hideOver(unsigned long window);
    void showOver(unsigned long window);
    // Root-window coordinates; motion re-warps here until the next warp or stop.
    void warp(Point root);
    // Delivers raw motion deltas until stopMotion(); `onMotion` must outlive it.
    void startMotion(std::function<void(double, double)> onMotion);
    void stopMotion();

private:
    X11Pointer(Display* display, int xinputOpcode);
    static gboolean readable(gint fd, GIOCondition condition, gpointer self);
    void drain();
    void selectRawMotion(bool on);

    Display* display_;
    int xinputOpcode_;
    guint source_ = 0;
    std::optional<Point> park_;
    double driftX_ = 0; // raw motion since the last warp
    double driftY_ = 0;
    std::function<void(double, double)> onMotion_;
};

} // namespace platform::gtk
