/*
 * Declares the GTK window behind the toolkit's Window interface. Application focus, minimised
 * state, on-screen state and the observer are passed on to the GtkWindowState it owns, while
 * isKeyWindow asks GTK directly, contentScreenRect works from X11 positions, and watchFrames hangs
 * a tick callback on the window's widget. The settings store is held by reference, so it must
 * outlive the window.
 */
#pragma once
// The main window on GTK 4.
#include <gtk/gtk.h>
#include <memory>
#include <string>

#include "platform/Toolkit.h"
#include "platform/gtk/GtkWindowState.h"
#include "platform/gtk/KeyFileStore.h"

namespace platform::gtk {

class GtkGameWindow : public Window {
public:
    GtkGameWindow(GtkApplication* application, Size contentSize, KeyFileStore& settings);
    ~GtkGameWindow() override;
    GtkGameWindow(const GtkGameWindow&) = delete;
    GtkGameWindow& operator=(const GtkGameWindow&) = delete;

    void setTitle(const std::string& title) override;
    void setMinContentSize(Size size) override;
    void setBackground(Color color) override;
    void center() override;
    void setFrameAutosaveName(const std::string& name) override;
    void setContent(WebView& view) override;
    void show(bool front) override;
    void makeFirstResponder(WebView& view) override;
    bool isFullScreen() const override;
    void toggleFullScreen() override;

    // Borrowed: the caller gets no reference of its own.
    GtkWindow* gtkWindow() const { return window_; }

    // Visibility, from the window's focus, minimised and mapped state.
    void setObserver(std::weak_ptr<WindowObserver> observer) override { state_->setObserver(std::move(observer)); }
    bool isApplicationActive() const override { return state_->isActive(); }
    bool isApplicationHidden() const override { return false; } // nothing hides an application on Linux
    bool isMiniaturized() const override { return state_->isMinimized(); }
    bool isOnScreen() const override { return state_->isOnScreen(); }
    // Mouse look.
    bool isKeyWindow() const override;
    // Empty when X11 lists no monitors or cannot place the content in its root window, so callers
    // must cope without a rectangle.
    std::optional<Rect> contentScreenRect() const override;
    // Game controllers, read once a frame (GtkGameWindowFrames.cpp).
    std::unique_ptr<Subscription> watchFrames(std::function<void()> onFrame) override;

private:
    // Static, because GLib calls back through plain C functions; the object comes in as self, so
    // its address has to stay the same.
    static void onStateChanged(GObject*, GParamSpec*, gpointer self);
    static gboolean saveFrameSoon(gpointer self);
    static gboolean onCloseRequest(GtkWindow*, gpointer self);
    static void onShutdown(GApplication*, gpointer self);
    void saveFrame();
    void savePendingFrame();

    GtkWindow* window_;
    GtkApplication* application_;
    KeyFileStore& settings_;
    GtkCssProvider* css_ = nullptr;
    std::string autosaveName_;
    // Zero is never a valid GLib source id, so it can stand for no source.
    guint saveSource_ = 0;
    std::unique_ptr<GtkWindowState> state_;
};

} // namespace platform::gtk
