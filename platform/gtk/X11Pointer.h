#pragma once
// Pointer capture on X11: cursor hiding (XFixes) and warping on a private
// connection, XInput2 raw motion of relative devices read from GDK's own
// connection, so that a move wakes the main loop once, not once per connection.
#include <functional>
#include <gdk/gdk.h>
#include <memory>
#include <unordered_map>

#include "platform/Pointer.h"

typedef struct _XDisplay Display;

namespace platform::gtk {

class X11Pointer {
public:
    // Null when the display cannot be opened or lacks XInput2 or XFixes.
    static std::unique_ptr<X11Pointer> open(GdkDisplay* display);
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
    X11Pointer(GdkDisplay* gdkDisplay, Display* display, int xinputOpcode);
    static gboolean readable(gint fd, GIOCondition condition, gpointer self);
    static gboolean onEvent(GdkDisplay* display, const void* xevent, gpointer self);
    void drain();
    void selectRawMotion(bool on);
    bool relativeDevice(int id);

    GdkDisplay* gdkDisplay_;
    Display* display_;
    int xinputOpcode_;
    guint source_ = 0;
    gulong eventHandler_ = 0;
    std::function<void(double, double)> onMotion_;
    std::unordered_map<int, bool> relative_; // by device id, learnt afresh per watch and device change
};

} // namespace platform::gtk
