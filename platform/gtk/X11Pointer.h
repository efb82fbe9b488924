#pragma once
// A private connection to the X display for pointer capture: cursor hiding
// (XFixes), warping, and XInput2 raw motion of relative devices read on the
// GLib main loop.
#include <functional>
#include <glib.h>
#include <memory>
#include <string>
#include <unordered_map>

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
    // Root-window coordinates.
    void warp(Point root);
    // Delivers raw motion deltas until stopMotion(); `onMotion` must outlive it.
    void startMotion(std::function<void(double, double)> onMotion);
    void stopMotion();

private:
    X11Pointer(Display* display, int xinputOpcode);
    static gboolean readable(gint fd, GIOCondition condition, gpointer self);
    void drain();
    void selectRawMotion(bool on);
    bool relativeDevice(int id);

    Display* display_;
    int xinputOpcode_;
    guint source_ = 0;
    std::function<void(double, double)> onMotion_;
    std::unordered_map<int, bool> relative_; // by device id, learnt afresh per watch and device change
};

} // namespace platform::gtk
