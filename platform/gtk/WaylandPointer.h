#pragma once
// Pointer capture on a Wayland compositor, bound on GTK's own connection: the
// pointer-constraints protocol locks the pointer to the window's surface and
// the relative-pointer protocol reports unaccelerated motion however far the
// mouse goes. Events arrive on GTK's queue, so on the main thread.
//
// The seat's wl_pointer belongs to GTK, which releases it when the last mouse
// goes away and makes a new one when a mouse comes back: it is asked for at
// each lock and motion start and never kept.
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
    // Null off Wayland or when the compositor lacks either protocol. A seat
    // without a mouse for now is no reason: one may come.
    static std::unique_ptr<WaylandPointer> open(GdkDisplay* display);
    ~WaylandPointer();
    WaylandPointer(const WaylandPointer&) = delete;
    WaylandPointer& operator=(const WaylandPointer&) = delete;

    // Locks the pointer to `window` until unlock(), or until the compositor lifts
    // the lock (focus moved away) or the seat's mouse goes away, which runs
    // `onUnlocked` once. Without a mouse on the seat the lock is made when one
    // comes. On unlocking the compositor is asked to leave the pointer at the
    // middle of the content.
    void lock(GtkWindow* window, std::function<void()> onUnlocked);
    void unlock();
    // Delivers relative motion until stopMotion(), from the seat's mouse or, while
    // there is none, from the next one that comes; `onMotion` must outlive it.
    void startMotion(std::function<void(double, double)> onMotion);
    void stopMotion();

private:
    WaylandPointer(GdkDisplay* display, wl_display* wl, zwp_relative_pointer_manager_v1* relative,
                   zwp_pointer_constraints_v1* constraints);
    wl_pointer* currentPointer() const;
    void makeLock();
    void makeRelative();
    void dropLock();
    void dropRelative();
    void lifted();
    static void onDeviceAdded(GdkSeat*, GdkDevice*, gpointer self);
    static void onDeviceRemoved(GdkSeat*, GdkDevice*, gpointer self);
    static void onRelativeMotion(void* self, zwp_relative_pointer_v1*, std::uint32_t, std::uint32_t, std::int32_t,
                                 std::int32_t, std::int32_t dx, std::int32_t dy);
    static void onLocked(void* self, zwp_locked_pointer_v1*);
    static void onUnlocked(void* self, zwp_locked_pointer_v1*);

    GdkDisplay* display_;
    wl_display* wl_;
    GdkSeat* seat_ = nullptr; // a reference held while the device signals are connected
    zwp_relative_pointer_manager_v1* relativeManager_;
    zwp_pointer_constraints_v1* constraints_;
    zwp_relative_pointer_v1* relative_ = nullptr;
    zwp_locked_pointer_v1* locked_ = nullptr;
    // The wl_pointer the live objects were made from, compared with GTK's
    // current one to notice its release; never passed to the compositor again.
    const wl_pointer* madeFrom_ = nullptr;
    GtkWindow* lockWindow_ = nullptr; // a reference, while a lock is wanted
    std::shared_ptr<std::function<void()>> onUnlocked_;
    std::function<void(double, double)> onMotion_;
};

} // namespace platform::gtk
