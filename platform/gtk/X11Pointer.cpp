#include "platform/gtk/X11Pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <cmath>
#include <glib-unix.h>

namespace platform::gtk {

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
    // Raw motion comes through the master devices; changes of the device
    // hierarchy can only be asked of all devices.
    unsigned char motion[XIMaskLen(XI_LASTEVENT)] = {};
    unsigned char hierarchy[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) {
        XISetMask(motion, XI_RawMotion);
        XISetMask(hierarchy, XI_HierarchyChanged);
    }
    XIEventMask masks[] = {{XIAllMasterDevices, sizeof motion, motion}, {XIAllDevices, sizeof hierarchy, hierarchy}};
    XISelectEvents(display_, DefaultRootWindow(display_), masks, 2);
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
        if (cookie->type != GenericEvent || cookie->extension != xinputOpcode_) continue;
        // A mouse plugged or unplugged: a new device may take an old one's id.
        if (cookie->evtype == XI_HierarchyChanged) {
            relative_.clear();
            continue;
        }
        if (cookie->evtype != XI_RawMotion || !XGetEventData(display_, cookie)) continue;
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        if (!relativeDevice(raw->sourceid ? raw->sourceid : raw->deviceid)) {
            XFreeEventData(display_, cookie);
            continue;
        }
        // Unaccelerated device motion of the first two axes, x and y.
        double delta[2] = {0, 0};
        const double* value = raw->raw_values;
        for (int axis = 0; axis < raw->valuators.mask_len * 8; ++axis) {
            if (!XIMaskIsSet(raw->valuators.mask, axis)) continue;
            if (axis < 2) delta[axis] = *value;
            ++value;
        }
        XFreeEventData(display_, cookie);
        if ((delta[0] != 0 || delta[1] != 0) && onMotion_) onMotion_(delta[0], delta[1]);
    }
}

} // namespace platform::gtk
