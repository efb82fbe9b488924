#include "platform/gtk/X11Pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <cmath>
#include <utility>
#include <gdk/x11/gdkx.h>
#include <glib-unix.h>

namespace platform::gtk {

namespace {
Display* xlibOf(GdkDisplay* display) { return gdk_x11_display_get_xdisplay(GDK_X11_DISPLAY(display)); }

// Unaccelerated device motion of the first two axes, x and y.
std::pair<double, double> motionOf(const XIRawEvent& raw)
{
    double delta[2] = {0, 0};
    const double* value = raw.raw_values;
    for (int axis = 0; axis < raw.valuators.mask_len * 8; ++axis) {
        if (!XIMaskIsSet(raw.valuators.mask, axis)) continue;
        if (axis < 2) delta[axis] = *value;
        ++value;
    }
    return {delta[0], delta[1]};
}
} // namespace

std::unique_ptr<X11Pointer> X11Pointer::open(GdkDisplay* gdkDisplay)
{
    if (!gdkDisplay || !GDK_IS_X11_DISPLAY(gdkDisplay)) return nullptr;
    Display* display = XOpenDisplay(gdk_display_get_name(gdkDisplay));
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
    return std::unique_ptr<X11Pointer>(new X11Pointer(gdkDisplay, display, opcode));
}

X11Pointer::X11Pointer(GdkDisplay* gdkDisplay, Display* display, int xinputOpcode)
    : gdkDisplay_(GDK_DISPLAY(g_object_ref(gdkDisplay))), display_(display), xinputOpcode_(xinputOpcode)
{
    source_ = g_unix_fd_add(ConnectionNumber(display_), G_IO_IN, &X11Pointer::readable, this);
}

// Closing the connection also undoes a hide the server still holds for it.
X11Pointer::~X11Pointer()
{
    stopMotion();
    g_source_remove(source_);
    XCloseDisplay(display_);
    g_object_unref(gdkDisplay_);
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
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, static_cast<int>(std::lround(root.x)),
                 static_cast<int>(std::lround(root.y)));
    XFlush(display_);
}

void X11Pointer::startMotion(std::function<void(double, double)> onMotion)
{
    onMotion_ = std::move(onMotion);
    relative_.clear();
    selectRawMotion(true);
}

void X11Pointer::stopMotion()
{
    selectRawMotion(false);
    onMotion_ = nullptr;
}

// A device whose x or y valuator is absolute (a tablet, a touch screen, or
// XWayland's pointer, which replays the compositor's positions) reports where
// the pointer is, not how far the mouse went: its raw values are no deltas.
bool X11Pointer::relativeDevice(int id)
{
    if (auto known = relative_.find(id); known != relative_.end()) return known->second;
    bool relative = false;
    int count = 0;
    if (XIDeviceInfo* info = XIQueryDevice(display_, id, &count)) {
        relative = true;
        for (int c = 0; c < info->num_classes; ++c) {
            const auto* valuator = reinterpret_cast<const XIValuatorClassInfo*>(info->classes[c]);
            if (valuator->type == XIValuatorClass && valuator->number < 2 && valuator->mode == XIModeAbsolute)
                relative = false;
        }
        XIFreeDeviceInfo(info);
    }
    relative_.emplace(id, relative);
    return relative;
}

void X11Pointer::selectRawMotion(bool on)
{
    if (on == (eventHandler_ != 0)) return;
    // Raw motion comes through the master devices, on GDK's connection, whose
    // selection for all devices on the root window is GDK's own; changes of
    // the device hierarchy can only be asked of all devices, so they come here.
    unsigned char motion[XIMaskLen(XI_LASTEVENT)] = {};
    unsigned char hierarchy[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) {
        XISetMask(motion, XI_RawMotion);
        XISetMask(hierarchy, XI_HierarchyChanged);
        eventHandler_ = g_signal_connect(gdkDisplay_, "xevent", G_CALLBACK(&X11Pointer::onEvent), this);
    } else {
        g_signal_handler_disconnect(gdkDisplay_, std::exchange(eventHandler_, 0));
    }
    if (!gdk_display_is_closed(gdkDisplay_)) {
        Display* gdk = xlibOf(gdkDisplay_);
        XIEventMask motionMask = {XIAllMasterDevices, sizeof motion, motion};
        XISelectEvents(gdk, DefaultRootWindow(gdk), &motionMask, 1);
        XFlush(gdk);
    }
    XIEventMask hierarchyMask = {XIAllDevices, sizeof hierarchy, hierarchy};
    XISelectEvents(display_, DefaultRootWindow(display_), &hierarchyMask, 1);
    XFlush(display_);
}

// Raw motion ends here; everything else goes on to GDK, which has already
// fetched the event's data.
gboolean X11Pointer::onEvent(GdkDisplay*, const void* xevent, gpointer data)
{
    auto* self = static_cast<X11Pointer*>(data);
    const auto* cookie = &static_cast<const XEvent*>(xevent)->xcookie;
    if (cookie->type != GenericEvent || cookie->extension != self->xinputOpcode_ || cookie->evtype != XI_RawMotion)
        return FALSE;
    const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
    if (!raw || !self->relativeDevice(raw->sourceid ? raw->sourceid : raw->deviceid)) return TRUE;
    const auto [dx, dy] = motionOf(*raw);
    if ((dx != 0 || dy != 0) && self->onMotion_) self->onMotion_(dx, dy);
    return TRUE;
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
        const XGenericEventCookie* cookie = &event.xcookie;
        // A mouse plugged or unplugged: a new device may take an old one's id.
        if (cookie->type == GenericEvent && cookie->extension == xinputOpcode_ && cookie->evtype == XI_HierarchyChanged)
            relative_.clear();
    }
}

} // namespace platform::gtk
