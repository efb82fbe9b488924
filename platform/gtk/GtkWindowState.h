#pragma once
// Watches the main window's focus, minimised and mapped (or suspended) state
// and reports each change as the window events the shell observes. The
// application counts as active while any window of the shell has the focus
// or the main window's menu is open: a panel of its own is not another
// application.
#include <gtk/gtk.h>
#include <memory>

#include "platform/WindowObserver.h"

namespace platform::gtk {

class GtkWindowState {
public:
    explicit GtkWindowState(GtkWindow* window);
    ~GtkWindowState();
    GtkWindowState(const GtkWindowState&) = delete;
    GtkWindowState& operator=(const GtkWindowState&) = delete;

    void setObserver(std::weak_ptr<WindowObserver> observer) { observer_ = std::move(observer); }
    bool isActive() const;
    bool isMinimized() const;
    bool isOnScreen() const;

private:
    static void onActiveChanged(GObject*, GParamSpec*, gpointer self);
    static void onToplevelsChanged(GListModel*, guint position, guint removed, guint added, gpointer self);
    static gboolean settleFocus(gpointer self);
    void watchToplevels();
    bool menuOpen() const;
    static void onRealize(GtkWidget*, gpointer self);
    static void onUnrealize(GtkWidget*, gpointer self);
    static void onSurfaceChanged(GObject*, GParamSpec*, gpointer self);
    void fire(WindowEvent event);

    GtkWindow* window_;
    GdkSurface* surface_ = nullptr; // owned by the window while it is realized
    std::weak_ptr<WindowObserver> observer_;
    GListModel* toplevels_ = nullptr;
    guint settleSource_ = 0;
    bool keyWindow_ = false;
    bool active_ = false;
    bool minimized_ = false;
    bool onScreen_ = false;
};

} // namespace platform::gtk
