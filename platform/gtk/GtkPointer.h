#pragma once
// The pointer on GTK 4. On X11 (and XWayland) it keeps its own connection to
// the display: XFixes hides the cursor over the main window whatever cursor the
// web view asks for, XInput2 raw motion of relative devices gives exact deltas.
// On Wayland the cursor is set to none and the compositor locks the pointer and
// reports relative motion (WaylandPointer); a compositor without those leaves
// deltas between successive positions, without parking.
#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <optional>

#include "platform/Pointer.h"
#include "platform/gtk/WaylandPointer.h"
#include "platform/gtk/X11Pointer.h"

namespace platform::gtk {

class GtkPointer : public Pointer {
public:
    // `mainWindow` is read when the pointer is used; it may change or be null.
    explicit GtkPointer(GtkWindow* const& mainWindow);
    ~GtkPointer() override;
    GtkPointer(const GtkPointer&) = delete;
    GtkPointer& operator=(const GtkPointer&) = delete;

    std::vector<Rect> displays() const override;
    void hide() override;
    void show() override;
    void warp(Point target) override;
    void holdBackMotion(bool on) override;
    std::unique_ptr<Subscription> watchMotion(std::function<void(double, double)> onMotion,
                                              std::function<void()> onLost) override;
    bool relativeMotion() override;
    std::unique_ptr<Subscription> watchEscape(std::function<void()> onEscape) override;

private:
    class Watch;
    class EscapeWatch;
    X11Pointer* x11(); // null off X11 or when the display cannot be reached
    WaylandPointer* wayland(); // null off Wayland or without the protocols
    void lost();
    std::optional<Point> currentPosition() const;
    void stopWatching();
    static void onPosition(GtkEventControllerMotion*, double x, double y, gpointer self);
    static gboolean onKey(GtkEventControllerLegacy*, GdkEvent* event, gpointer self);

    GtkWindow* const& mainWindow_;
    std::unique_ptr<X11Pointer> x11_;
    bool x11Tried_ = false;
    std::unique_ptr<WaylandPointer> wayland_;
    bool waylandTried_ = false;
    bool hidden_ = false;
    GtkWindow* hiddenWindow_ = nullptr; // the cursor-none fallback
    unsigned long hiddenXid_ = 0;
    std::shared_ptr<std::function<void(double, double)>> onMotion_;
    std::shared_ptr<std::function<void()>> onLost_;
    GtkEventController* positions_ = nullptr; // owned by the window it is added to
    GtkEventController* holdBack_ = nullptr; // likewise
    std::optional<Point> lastPosition_;
    GtkEventController* keys_ = nullptr; // owned by the window it is added to
    std::shared_ptr<std::function<void()>> onEscape_;
    bool escapeDown_ = false; // a press was kept from the page; so is its release
};

} // namespace platform::gtk
