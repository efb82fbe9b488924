/*
 * Hides, warps and watches the pointer, choosing an X11 connection first, then a Wayland one, then
 * plain GTK calls on the main window. Both connections are opened on first use and then shared by
 * hiding, warping and motion. Motion and Escape each have one current watcher, held as a shared
 * callback; the subscription handed to the caller ends the watch when destroyed, unless a newer
 * one has replaced it. Hiding and watching are independent, but the Wayland lock taken while
 * hiding is what reports a loss to the motion watcher.
 */
#include "platform/gtk/GtkPointer.h"

#include <utility>

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include "platform/gtk/X11Screen.h"

namespace platform::gtk {

namespace {
// Gives 0 for a null window, one without a surface yet, or one not on X11; hide() takes 0 as the
// sign to use the GTK cursor instead.
unsigned long xidOf(GtkWindow* window)
{
#ifdef GDK_WINDOWING_X11
    GdkSurface* surface = window ? gtk_native_get_surface(GTK_NATIVE(window)) : nullptr;
    if (surface && GDK_IS_X11_SURFACE(surface)) return gdk_x11_surface_get_xid(surface);
#else
    (void)window;
#endif
    return 0;
}
} // namespace

// Compares callbacks by identity, so a stale subscription is harmless: if watch B replaced watch
// A, destroying A finds B's callback in the owner and leaves it running. The owner is held by
// reference and must outlive the subscription.
class GtkPointer::Watch : public Subscription {
public:
    Watch(GtkPointer& owner, std::shared_ptr<std::function<void(double, double)>> callback)
        : owner_(owner), callback_(std::move(callback))
    {
    }
    ~Watch() override
    {
        if (owner_.onMotion_ == callback_) owner_.stopWatching();
    }

private:
    GtkPointer& owner_;
    std::shared_ptr<std::function<void(double, double)>> callback_;
};

// Follows the same identity rule as Watch. Only the callback is dropped; the key controller stays
// on the window, so the repeats and release of an Escape already kept back still reach onKey().
class GtkPointer::EscapeWatch : public Subscription {
public:
    EscapeWatch(GtkPointer& owner, std::shared_ptr<std::function<void()>> callback)
        : owner_(owner), callback_(std::move(callback))
    {
    }
    ~EscapeWatch() override
    {
        if (owner_.onEscape_ == callback_) owner_.onEscape_.reset();
    }

private:
    GtkPointer& owner_;
    std::shared_ptr<std::function<void()>> callback_;
};

// Binds to the caller's own variable, not a copy of the pointer, so later window changes are seen
// here; that variable must outlive this object.
GtkPointer::GtkPointer(GtkWindow* const& mainWindow) : mainWindow_(mainWindow) {}

GtkPointer::~GtkPointer()
{
    if (keys_) {
        // The handler carries this object as its data, so it must be disconnected before the
        // object goes.
        g_signal_handlers_disconnect_by_data(keys_, this);
        if (GtkWidget* widget = gtk_event_controller_get_widget(keys_)) gtk_widget_remove_controller(widget, keys_);
    }
    holdBackMotion(false);
    stopWatching();
    if (hidden_) show();
}

WaylandPointer* GtkPointer::wayland()
{
    // The flag records the attempt, not its success: a failed open leaves a null pointer and is
    // not tried again.
    if (!waylandTried_) {
        waylandTried_ = true;
        wayland_ = WaylandPointer::open(gdk_display_get_default());
    }
    return wayland_.get();
}

bool GtkPointer::relativeMotion() { return x11() || wayland(); }

X11Pointer* GtkPointer::x11()
{
    if (!x11Tried_) {
        x11Tried_ = true;
#ifdef GDK_WINDOWING_X11
        x11_ = X11Pointer::open(gdk_display_get_default());
#endif
    }
    return x11_.get();
}

std::vector<Rect> GtkPointer::displays() const
{
    auto monitors = x11screen::monitors(gdk_display_get_default());
    if (monitors.empty()) return monitors;
    // Copied before the loop, which overwrites the front element too; a reference would shift the
    // origin for the remaining monitors.
    const Rect primary = monitors.front();
    for (Rect& monitor : monitors) monitor = x11screen::toGlobal(monitor, primary);
    return monitors;
}

void GtkPointer::hide()
{
    if (hidden_ || !mainWindow_) return;
    hidden_ = true;
    // Both a connection and a nonzero window id are needed. The id is kept so that show() undoes
    // the hiding on the same window, even if the main window has changed since.
    if (X11Pointer* x = x11(); x && (hiddenXid_ = xidOf(mainWindow_))) {
        // The web view sets its own cursors; XFixes hides them all over the window.
        x->hideOver(hiddenXid_);
        return;
    }
    // The reference keeps this window alive until show() has restored its cursor and released it.
    hiddenWindow_ = GTK_WINDOW(g_object_ref(mainWindow_));
    gtk_widget_set_cursor_from_name(GTK_WIDGET(hiddenWindow_), "none");
    if (GtkWidget* child = gtk_window_get_child(hiddenWindow_)) gtk_widget_set_cursor_from_name(child, "none");
    if (WaylandPointer* w = wayland()) w->lock(hiddenWindow_, [this] { lost(); });
}

void GtkPointer::lost()
{
    // The watcher's owner may end the watch from inside its callback.
    if (auto callback = onLost_; callback && *callback) (*callback)();
}

void GtkPointer::show()
{
    if (!hidden_) return;
    hidden_ = false;
    // Reads the member rather than calling x11(), so showing the cursor never opens a connection.
    if (hiddenXid_ && x11_) x11_->showOver(hiddenXid_);
    hiddenXid_ = 0;
    if (wayland_) wayland_->unlock();
    if (hiddenWindow_) {
        gtk_widget_set_cursor(GTK_WIDGET(hiddenWindow_), nullptr);
        if (GtkWidget* child = gtk_window_get_child(hiddenWindow_)) gtk_widget_set_cursor(child, nullptr);
        g_object_unref(std::exchange(hiddenWindow_, nullptr));
    }
}

// Motion stops at the window, before the web view sees it; clicks and keys go on.
void GtkPointer::holdBackMotion(bool on)
{
    // The controller pointer doubles as the on/off state, so repeating a call changes nothing.
    // Without a main window it stays null, and a later call can still turn holding back on.
    if (on == (holdBack_ != nullptr)) return;
    if (!on) {
        if (GtkWidget* widget = gtk_event_controller_get_widget(holdBack_))
            gtk_widget_remove_controller(widget, holdBack_);
        holdBack_ = nullptr;
        return;
    }
    if (!mainWindow_) return;
    holdBack_ = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(holdBack_, GTK_PHASE_CAPTURE);
    g_signal_connect(holdBack_, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer) -> gboolean {
                         // TRUE for a motion event ends its propagation in the capture phase;
                         // FALSE lets any other event continue.
                         return gdk_event_get_event_type(event) == GDK_MOTION_NOTIFY;
                     }),
                     nullptr);
    gtk_widget_add_controller(GTK_WIDGET(mainWindow_), holdBack_);
}

// Ahead of the web view, which would hand the key to the page or, in the
// page's full screen, leave it.
std::unique_ptr<Subscription> GtkPointer::watchEscape(std::function<void()> onEscape)
{
    GtkWidget* window = GTK_WIDGET(mainWindow_);
    // The main window may have changed since the last watch, so the controller is taken off the
    // old one and made anew on the current one.
    if (keys_ && gtk_event_controller_get_widget(keys_) != window) {
        g_signal_handlers_disconnect_by_data(keys_, this);
        if (GtkWidget* old = gtk_event_controller_get_widget(keys_)) gtk_widget_remove_controller(old, keys_);
        keys_ = nullptr;
    }
    if (!keys_ && window) {
        keys_ = gtk_event_controller_legacy_new();
        gtk_event_controller_set_propagation_phase(keys_, GTK_PHASE_CAPTURE);
        g_signal_connect(keys_, "event", G_CALLBACK(&GtkPointer::onKey), this);
        gtk_widget_add_controller(window, keys_);
    }
    auto callback = std::make_shared<std::function<void()>>(std::move(onEscape));
    onEscape_ = callback;
    return std::make_unique<EscapeWatch>(*this, callback);
}

gboolean GtkPointer::onKey(GtkEventControllerLegacy*, GdkEvent* event, gpointer data)
{
    auto* self = static_cast<GtkPointer*>(data);
    const GdkEventType type = gdk_event_get_event_type(event);
    // The type is tested first because only key events have a key value to read.
    if ((type != GDK_KEY_PRESS && type != GDK_KEY_RELEASE) || gdk_key_event_get_keyval(event) != GDK_KEY_Escape)
        return FALSE;
    // Keeps back a release only if its press was, and clears the flag. If the watcher ends its
    // watch on the press, repeats still return TRUE without a callback, the release returns TRUE,
    // and the next press goes to the page.
    if (type == GDK_KEY_RELEASE) return std::exchange(self->escapeDown_, false);
    // Held down, the key repeats: every press is kept back while the first one is.
    if (!self->onEscape_ && !self->escapeDown_) return FALSE;
    self->escapeDown_ = true;
    // The watcher may end the watch as it runs.
    if (auto callback = self->onEscape_; callback && *callback) (*callback)();
    return TRUE;
}

// Without X11 there is no global space to warp in: the pointer stays where it is
// (locked on Wayland, where the lock names the place it comes back to).
void GtkPointer::warp(Point target)
{
    X11Pointer* x = x11();
    const auto monitors = x11screen::monitors(gdk_display_get_default());
    // Uses the same primary monitor as displays(), so a target taken from those rectangles maps
    // back to the matching root position.
    if (x && !monitors.empty()) x->warp(x11screen::toRoot(target, monitors.front()));
}

std::unique_ptr<Subscription> GtkPointer::watchMotion(std::function<void(double, double)> onMotion,
                                                       std::function<void()> onLost)
{
    // Ends the previous watch before the new callbacks are stored, since stopping clears both of
    // them.
    stopWatching();
    auto callback = std::make_shared<std::function<void(double, double)>>(std::move(onMotion));
    onMotion_ = callback;
    onLost_ = std::make_shared<std::function<void()>>(std::move(onLost));
    // The callbacks hold the watcher's function, which may end the watch as it runs.
    if (X11Pointer* x = x11()) {
        x->startMotion([callback](double dx, double dy) { (*callback)(dx, dy); });
    } else if (WaylandPointer* w = wayland()) {
        w->startMotion([callback](double dx, double dy) { (*callback)(dx, dy); });
    } else if (mainWindow_) {
        positions_ = gtk_event_controller_motion_new();
        gtk_event_controller_set_propagation_phase(positions_, GTK_PHASE_CAPTURE);
        g_signal_connect(positions_, "motion", G_CALLBACK(&GtkPointer::onPosition), this);
        gtk_widget_add_controller(GTK_WIDGET(mainWindow_), positions_);
        // Empty when the position cannot be read; the first motion then only sets the starting
        // point.
        lastPosition_ = currentPosition();
    }
    return std::make_unique<Watch>(*this, callback);
}

// Where the pointer is now in the window's coordinates, so the first motion
// after the watch starts already counts.
std::optional<Point> GtkPointer::currentPosition() const
{
    GdkSurface* surface = mainWindow_ ? gtk_native_get_surface(GTK_NATIVE(mainWindow_)) : nullptr;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* device = seat ? gdk_seat_get_pointer(seat) : nullptr;
    double x = 0;
    double y = 0;
    if (!surface || !device || !gdk_surface_get_device_position(surface, device, &x, &y, nullptr)) return std::nullopt;
    double offsetX = 0;
    double offsetY = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(mainWindow_), &offsetX, &offsetY);
    // Removes the window's offset within its surface, to match what the motion controller reports:
    // surface x 110 with offset 10 gives 100. Otherwise the first delta would include the offset.
    return Point{x - offsetX, y - offsetY};
}

void GtkPointer::stopWatching()
{
    if (x11_) x11_->stopMotion();
    if (wayland_) wayland_->stopMotion();
    if (positions_) {
        g_signal_handlers_disconnect_by_data(positions_, this);
        if (GtkWidget* widget = gtk_event_controller_get_widget(positions_))
            gtk_widget_remove_controller(widget, positions_);
        positions_ = nullptr;
    }
    onMotion_.reset();
    onLost_.reset();
}

void GtkPointer::onPosition(GtkEventControllerMotion*, double x, double y, gpointer data)
{
    auto* self = static_cast<GtkPointer*>(data);
    const Point now{x, y};
    // Stores the new position before the callback runs. From (100, 50) to (103, 48) the watcher
    // gets (3, -2); an unchanged position gives no call.
    const auto last = std::exchange(self->lastPosition_, now);
    if (last && self->onMotion_ && (now.x != last->x || now.y != last->y))
        (*self->onMotion_)(now.x - last->x, now.y - last->y);
}

} // namespace platform::gtk
