#pragma once
// The pointer on GTK 4. On X11 (and XWayland) it keeps its own connection to
// the display: XFixes hides the cursor over the main window whatever cursor the
// web view asks for, XInput2 raw motion gives exact deltas, and each batch of
// motion re-warps the pointer to its parking point. On Wayland the cursor is
// set to none and deltas come from successive positions, without parking.
#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <optional>

#include "platform/Pointer.h"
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
    std::unique_ptr<Subscription> watchMotion(std::function<void(double, double)> onMotion) override;

private:
    class Watch;
    X11Pointer* x11(); // null off X11 or when the display cannot be reached
    void stopWatching();
    static void onPosition(GtkEventControllerMotion*, double x, double y, gpointer self);

    GtkWindow* const& mainWindow_;
    std::unique_ptr<X11Pointer> x11_;
    bool x11Tried_ = false;
    bool hidden_ = false;
    GtkWindow* hiddenWindow_ = nullptr; // the cursor-none fallback
    unsigned long hiddenXid_ = 0;
    std::shared_ptr<std::function<void(double, double)>> onMotion_;
    GtkEventController* positions_ = nullptr; // owned by the window it is added to
    std::optional<Point> lastPosition_;
};

} // namespace platform::gtk
