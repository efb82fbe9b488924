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
    GdkSeat* seat = gdk_display_get_default_seat(gdkDisplay);
    GdkDevice* device = seat ? gdk_seat_get_pointer(seat) : nullptr;
    wl_pointer* pointer = device ? gdk_wayland_device_get_wl_pointer(device) : nullptr;
    wl_display* display = gdk_wayland_display_get_wl_display(gdkDisplay);
    if (!pointer || !display) return nullptr;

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
    return std::unique_ptr<WaylandPointer>(new WaylandPointer(display, pointer, found.relative, found.constraints));
#else
    (void)gdkDisplay;
    return nullptr;
#endif
}

WaylandPointer::WaylandPointer(wl_display* display, wl_pointer* pointer, zwp_relative_pointer_manager_v1* relative,
                               zwp_pointer_constraints_v1* constraints)
    : display_(display), pointer_(pointer), relativeManager_(relative), constraints_(constraints)
{
}

WaylandPointer::~WaylandPointer()
{
    stopMotion();
    unlock();
    zwp_relative_pointer_manager_v1_destroy(relativeManager_);
    zwp_pointer_constraints_v1_destroy(constraints_);
    wl_display_flush(display_);
}

void WaylandPointer::lock(GtkWindow* window, std::function<void()> onUnlocked)
{
#ifdef GDK_WINDOWING_WAYLAND
    // One constraint per surface and pointer: a second one is a protocol error.
    unlock();
    GdkSurface* surface = window ? gtk_native_get_surface(GTK_NATIVE(window)) : nullptr;
    if (!surface || !GDK_IS_WAYLAND_SURFACE(surface)) return;
    static const zwp_locked_pointer_v1_listener listener = {&WaylandPointer::onLocked, &WaylandPointer::onUnlocked};
    locked_ = zwp_pointer_constraints_v1_lock_pointer(constraints_, gdk_wayland_surface_get_wl_surface(surface),
                                                      pointer_, nullptr,
                                                      ZWP_POINTER_CONSTRAINTS_V1_LIFETIME_ONESHOT);
    zwp_locked_pointer_v1_add_listener(locked_, &listener, this);
    onUnlocked_ = std::make_shared<std::function<void()>>(std::move(onUnlocked));

    // Where the pointer reappears: the middle of the content, in surface
    // coordinates; it takes effect with the window's next frame.
    GtkWidget* content = gtk_window_get_child(window);
    graphene_rect_t bounds;
    double offsetX = 0;
    double offsetY = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window), &offsetX, &offsetY);
    if (content && gtk_widget_compute_bounds(content, GTK_WIDGET(window), &bounds)) {
        zwp_locked_pointer_v1_set_cursor_position_hint(
            locked_, wl_fixed_from_double(offsetX + bounds.origin.x + bounds.size.width / 2),
            wl_fixed_from_double(offsetY + bounds.origin.y + bounds.size.height / 2));
        gtk_widget_queue_draw(GTK_WIDGET(window));
    }
    wl_display_flush(display_);
#else
    (void)window;
    (void)onUnlocked;
#endif
}

void WaylandPointer::unlock()
{
    onUnlocked_.reset();
    if (!locked_) return;
    zwp_locked_pointer_v1_destroy(std::exchange(locked_, nullptr));
    wl_display_flush(display_);
}

void WaylandPointer::startMotion(std::function<void(double, double)> onMotion)
{
    stopMotion();
    static const zwp_relative_pointer_v1_listener listener = {&WaylandPointer::onRelativeMotion};
    onMotion_ = std::move(onMotion);
    relative_ = zwp_relative_pointer_manager_v1_get_relative_pointer(relativeManager_, pointer_);
    zwp_relative_pointer_v1_add_listener(relative_, &listener, this);
    wl_display_flush(display_);
}

void WaylandPointer::stopMotion()
{
    onMotion_ = nullptr;
    if (!relative_) return;
    zwp_relative_pointer_v1_destroy(std::exchange(relative_, nullptr));
    wl_display_flush(display_);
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
    auto* self = static_cast<WaylandPointer*>(data);
    auto callback = std::exchange(self->onUnlocked_, nullptr);
    if (self->locked_) zwp_locked_pointer_v1_destroy(std::exchange(self->locked_, nullptr));
    if (callback && *callback) (*callback)();
}

} // namespace platform::gtk
