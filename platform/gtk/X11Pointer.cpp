#include "platform/gtk/X11Pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <cmath>
#include <glib-unix.h>

namespace platform::gtk {

namespace {
// Far enough that a warp per event is not needed, near enough that the pointer
// stays well inside any window the shell allows (at least 960 x 600).
constexpr double parkingSlack = 64;
} // namespace

std::unique_ptr<X11Pointer> X11Pointer::open(const std::string& displayName)
{
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display) return nullptr;
    int opcode = 0;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 0;
    int fixesMajor = 4;
    int fixesMinor = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || !XFixesQueryExtension(display, &event, &error) ||
        !XFixesQueryVersion(display, &fixesMajor, &fixesMinor) || fixesMajor < 4) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::unique_ptr<X11Pointer>(new X11Pointer(display, opcode));
}

X11Pointer::X11Pointer(Display* display, int xinputOpcode) : display_(display), xinputOpcode_(xinputOpcode)
{
    source_ = g_unix_fd_add(ConnectionNumber(display_), G_IO_IN, &X11Pointer::readable, this);
}

// Closing the connection also undoes a hide the server still holds for it.
X11Pointer::~X11Pointer()
{
    g_source_remove(source_);
    XCloseDisplay(display_);
}

void X11Pointer::hideOver(unsigned long window)
{
    XFixesHideCursor(display_, window);
    XFlush(display_);
}

void X11Pointer::showOver(unsigned long window)
{
    XFixesShowCursor(display_, window);
    XFlush(display_);
}

void X11Pointer::warp(Point root)
{
    park_ = Point{std::round(root.x), std::round(root.y)};
    driftX_ = 0;
    driftY_ = 0;
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, static_cast<int>(park_->x),
                 static_cast<int>(park_->y));
    XFlush(display_);
}

void X11Pointer::startMotion(std::function<void(double, double)> onMotion)
{
    onMotion_ = std::move(onMotion);
    selectRawMotion(true);
}

void X11Pointer::stopMotion()
{
    selectRawMotion(false);
    onMotion_ = nullptr;
    park_.reset();
}

void X11Pointer::selectRawMotion(bool on)
{
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
    XFlush(display_);
}

gboolean X11Pointer::readable(gint, GIOCondition, gpointer data)
{
    static_cast<X11Pointer*>(data)->drain();
    return G_SOURCE_CONTINUE;
}

void X11Pointer::drain()
{
    // XPending also reads what the socket holds, so nothing waits for the next wake-up.
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != xinputOpcode_ || cookie->evtype != XI_RawMotion ||
            !XGetEventData(display_, cookie))
            continue;
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        // Unaccelerated device motion of the first two axes, x and y.
        double delta[2] = {0, 0};
        const double* value = raw->raw_values;
        for (int axis = 0; axis < raw->valuators.mask_len * 8; ++axis) {
            if (!XIMaskIsSet(raw->valuators.mask, axis)) continue;
            if (axis < 2) delta[axis] = *value;
            ++value;
        }
        XFreeEventData(display_, cookie);
        if ((delta[0] != 0 || delta[1] != 0) && onMotion_) {
            driftX_ += delta[0];
            driftY_ += delta[1];
            onMotion_(delta[0], delta[1]);
        }
    }
    // Each warp is one more motion event for the window and the page: warp back
    // only once the pointer has wandered some way from its parking point.
    if (park_ && (std::fabs(driftX_) > parkingSlack || std::fabs(driftY_) > parkingSlack)) warp(*park_);
}

} // namespace platform::gtk
