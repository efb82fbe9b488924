#include "platform/gtk/WaylandPointer.h"

#include <cstring>
#include <utility>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/wayland/gdkwayland.h>
#endif
#include <wayland-client.h>

#include "pointer-constraints-unstable-v1-client-protocol.h"
#include "relative-pointer-unstable-v1-client-protocol.h"

namespace platform::gtk {

namespace {
struct Globals {
    wl_registry* registry = nullptr;
    zwp_relative_pointer_manager_v1* relative = nullptr;
    zwp_pointer_constraints_v1* constraints = nullptr;
};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    auto* found = static_cast<Globals*>(data);
    if (!found->relative && std::strcmp(interface, zwp_relative_pointer_manager_v1_interface.name) == 0)
        found->relative = static_cast<zwp_relative_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_relative_pointer_manager_v1_interface, 1));
    else if (!found->constraints && std::strcmp(interface, zwp_pointer_constraints_v1_interface.name) == 0)
        found->constraints = static_cast<zwp_pointer_constraints_v1*>(
            wl_registry_bind(registry, name, &zwp_pointer_constraints_v1_interface, 1));
}

void onGlobalRemoved(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener = {onGlobal, onGlobalRemoved};
} // namespace

std::unique_ptr<WaylandPointer> WaylandPointer::open(GdkDisplay* gdkDisplay)
{
#ifdef GDK_WINDOWING_WAYLAND
    if (!gdkDisplay || !GDK_IS_WAYLAND_DISPLAY(gdkDisplay)) return nullptr;
    wl_display* display = gdk_wayland_display_get_wl_display(gdkDisplay);
    if (!display) return nullptr;

    // The globals are listed on a queue of our own, so the round trip runs none
    // of GTK's handlers; the bound objects then move to GTK's queue, which GTK
    // dispatches on the main loop.
    wl_event_queue* queue = wl_display_create_queue(display);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    Globals found;
    found.registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(found.registry, &registryListener, &found);
    wl_display_roundtrip_queue(display, queue);
    wl_registry_destroy(found.registry);
    if (found.relative) wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(found.relative), nullptr);
    if (found.constraints) wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(found.constraints), nullptr);
    wl_event_queue_destroy(queue);
    if (!found.relative || !found.constraints) {
        if (found.relative) zwp_relative_pointer_manager_v1_destroy(found.relative);
        if (found.constraints) zwp_pointer_constraints_v1_destroy(found.constraints);
        return nullptr;
    }
    return std::unique_ptr<WaylandPointer>(
        new WaylandPointer(gdkDisplay, display, found.relative, found.constraints));
#else
    (void)gdkDisplay;
    return nullptr;
#endif
}

WaylandPointer::WaylandPointer(GdkDisplay* display, wl_display* wl, zwp_relative_pointer_manager_v1* relative,
                               zwp_pointer_constraints_v1* constraints)
    : display_(display), wl_(wl), relativeManager_(relative), constraints_(constraints)
{
    if (GdkSeat* seat = gdk_display_get_default_seat(display_)) {
        seat_ = GDK_SEAT(g_object_ref(seat));
        g_signal_connect(seat_, "device-added", G_CALLBACK(&WaylandPointer::onDeviceAdded), this);
        g_signal_connect(seat_, "device-removed", G_CALLBACK(&WaylandPointer::onDeviceRemoved), this);
    }
}

WaylandPointer::~WaylandPointer()
{
    stopMotion();
    unlock();
    if (seat_) {
        g_signal_handlers_disconnect_by_data(seat_, this);
        g_object_unref(seat_);
    }
    zwp_relative_pointer_manager_v1_destroy(relativeManager_);
    zwp_pointer_constraints_v1_destroy(constraints_);
    wl_display_flush(wl_);
}

// GTK's pointer of the moment, null while the seat has no mouse.
wl_pointer* WaylandPointer::currentPointer() const
{
#ifdef GDK_WINDOWING_WAYLAND
    GdkSeat* seat = gdk_display_get_default_seat(display_);
    GdkDevice* device = seat ? gdk_seat_get_pointer(seat) : nullptr;
    return device ? gdk_wayland_device_get_wl_pointer(device) : nullptr;
#else
    return nullptr;
#endif
}

void WaylandPointer::lock(GtkWindow* window, std::function<void()> onUnlocked)
{
    unlock();
    if (!window) return;
    lockWindow_ = GTK_WINDOW(g_object_ref(window));
    onUnlocked_ = std::make_shared<std::function<void()>>(std::move(onUnlocked));
    makeLock();
}

void WaylandPointer::makeLock()
{
#ifdef GDK_WINDOWING_WAYLAND
    wl_pointer* pointer = currentPointer();
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(lockWindow_));
    // One constraint per surface and pointer: a second one is a protocol error.
    if (locked_ || !pointer || !surface || !GDK_IS_WAYLAND_SURFACE(surface)) return;
    madeFrom_ = pointer;
    static const zwp_locked_pointer_v1_listener listener = {&WaylandPointer::onLocked, &WaylandPointer::onUnlocked};
    locked_ = zwp_pointer_constraints_v1_lock_pointer(constraints_, gdk_wayland_surface_get_wl_surface(surface),
                                                      pointer, nullptr, ZWP_POINTER_CONSTRAINTS_V1_LIFETIME_ONESHOT);
    zwp_locked_pointer_v1_add_listener(locked_, &listener, this);

    // Where the pointer reappears: the middle of the content, in surface
    // coordinates; it takes effect with the window's next frame.
    GtkWidget* content = gtk_window_get_child(lockWindow_);
    graphene_rect_t bounds;
    double offsetX = 0;
    double offsetY = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(lockWindow_), &offsetX, &offsetY);
    if (content && gtk_widget_compute_bounds(content, GTK_WIDGET(lockWindow_), &bounds)) {
        zwp_locked_pointer_v1_set_cursor_position_hint(
            locked_, wl_fixed_from_double(offsetX + bounds.origin.x + bounds.size.width / 2),
            wl_fixed_from_double(offsetY + bounds.origin.y + bounds.size.height / 2));
        gtk_widget_queue_draw(GTK_WIDGET(lockWindow_));
    }
    wl_display_flush(wl_);
#endif
}

void WaylandPointer::unlock()
{
    onUnlocked_.reset();
    dropLock();
    if (lockWindow_) g_object_unref(std::exchange(lockWindow_, nullptr));
}

void WaylandPointer::dropLock()
{
    if (!locked_) return;
    zwp_locked_pointer_v1_destroy(std::exchange(locked_, nullptr));
    wl_display_flush(wl_);
}

void WaylandPointer::startMotion(std::function<void(double, double)> onMotion)
{
    stopMotion();
    onMotion_ = std::move(onMotion);
    makeRelative();
}

void WaylandPointer::makeRelative()
{
    wl_pointer* pointer = currentPointer();
    if (relative_ || !pointer) return;
    madeFrom_ = pointer;
    static const zwp_relative_pointer_v1_listener listener = {&WaylandPointer::onRelativeMotion};
    relative_ = zwp_relative_pointer_manager_v1_get_relative_pointer(relativeManager_, pointer);
    zwp_relative_pointer_v1_add_listener(relative_, &listener, this);
    wl_display_flush(wl_);
}

void WaylandPointer::stopMotion()
{
    onMotion_ = nullptr;
    dropRelative();
}

void WaylandPointer::dropRelative()
{
    if (!relative_) return;
    zwp_relative_pointer_v1_destroy(std::exchange(relative_, nullptr));
    wl_display_flush(wl_);
}

// A mouse came to a seat that had none: what was wanted meanwhile is made now.
void WaylandPointer::onDeviceAdded(GdkSeat*, GdkDevice*, gpointer data)
{
    auto* self = static_cast<WaylandPointer*>(data);
    if (self->lockWindow_) self->makeLock();
    if (self->onMotion_) self->makeRelative();
}

// GTK has already released the wl_pointer when it reports the device gone. The
// lock and the relative pointer made from it are ended, and a lock the player
// had counts as lifted: the capture ends with notice and the next request
// captures the new mouse.
void WaylandPointer::onDeviceRemoved(GdkSeat*, GdkDevice*, gpointer data)
{
    auto* self = static_cast<WaylandPointer*>(data);
    if ((!self->locked_ && !self->relative_) || self->currentPointer() == self->madeFrom_) return;
    self->dropRelative();
    self->madeFrom_ = nullptr;
    if (self->locked_) self->lifted();
}

void WaylandPointer::onRelativeMotion(void* data, zwp_relative_pointer_v1*, std::uint32_t, std::uint32_t,
                                      std::int32_t, std::int32_t, std::int32_t dx, std::int32_t dy)
{
    auto* self = static_cast<WaylandPointer*>(data);
    if (self->onMotion_) self->onMotion_(wl_fixed_to_double(dx), wl_fixed_to_double(dy));
}

void WaylandPointer::onLocked(void*, zwp_locked_pointer_v1*) {}

// A one-shot lock that ends is spent: the compositor took it away (another
// window got the focus), which ends the capture.
void WaylandPointer::onUnlocked(void* data, zwp_locked_pointer_v1*)
{
    static_cast<WaylandPointer*>(data)->lifted();
}

// A lock lifted is not made again when a mouse comes: the capture has ended.
void WaylandPointer::lifted()
{
    auto callback = std::exchange(onUnlocked_, nullptr);
    unlock();
    if (callback && *callback) (*callback)();
}

} // namespace platform::gtk
