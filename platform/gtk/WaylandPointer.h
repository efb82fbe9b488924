#pragma once
// Pointer capture on a Wayland compositor, bound on GTK's own connection: the
// pointer-constraints protocol locks the pointer to the window's surface and
// the relative-pointer protocol reports unaccelerated motion however far the
// mouse goes. Events arrive on GTK's queue, so on the main thread.
#include <functional>
#include <gtk/gtk.h>
#include <cstdint>
#include <memory>

#include "platform/Pointer.h"

struct wl_display;
struct wl_pointer;
struct zwp_relative_pointer_manager_v1;
struct zwp_relative_pointer_v1;
struct zwp_pointer_constraints_v1;
struct zwp_locked_pointer_v1;

namespace platform::gtk {

class WaylandPointer {
public:
    // Null off Wayland or when the compositor lacks either protocol.
    static std::unique_ptr<WaylandPointer> open(GdkDisplay* display);
    ~WaylandPointer();
    WaylandPointer(const WaylandPointer&) = delete;
    WaylandPointer& operator=(const WaylandPointer&) = delete;

    // Locks the pointer to `window` until unlock() or until the compositor lifts
    // the lock (focus moved away), which runs `onUnlocked` once. On unlocking the
    // compositor is asked to leave the pointer at the middle of the content.
    void lock(GtkWindow* window, std::function<void()> onUnlocked);
    void unlock();
    // Delivers relative motion until stopMotion(); `onMotion` must outlive it.
    void startMotion(std::function<void(double, double)> onMotion);
    void stopMotion();

private:
    WaylandPointer(wl_display* display, wl_pointer* pointer, zwp_relative_pointer_manager_v1* relative,
                   zwp_pointer_constraints_v1* constraints);
    static void onRelativeMotion(void* self, zwp_relative_pointer_v1*, std::uint32_t, std::uint32_t, std::int32_t,
                                 std::int32_t, std::int32_t dx, std::int32_t dy);
    static void onLocked(void* self, zwp_locked_pointer_v1*);
    static void onUnlocked(void* self, zwp_locked_pointer_v1*);

    wl_display* display_;
    wl_pointer* pointer_; // GTK's
    zwp_relative_pointer_manager_v1* relativeManager_;
    zwp_pointer_constraints_v1* constraints_;
    zwp_relative_pointer_v1* relative_ = nullptr;
    zwp_locked_pointer_v1* locked_ = nullptr;
    std::shared_ptr<std::function<void()>> onUnlocked_;
    std::function<void(double, double)> onMotion_;
};

} // namespace platform::gtk
