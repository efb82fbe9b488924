#pragma once
// The main window on GTK 4.
#include <gtk/gtk.h>
#include <string>

#include "platform/Toolkit.h"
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

    GtkWindow* gtkWindow() const { return window_; }

    // Mouse look.
    bool isKeyWindow() const override;
    std::optional<Rect> contentScreenRect() const override;

private:
    static void onStateChanged(GObject*, GParamSpec*, gpointer self);
    static gboolean saveFrameSoon(gpointer self);
    void saveFrame();

    GtkWindow* window_;
    KeyFileStore& settings_;
    GtkCssProvider* css_ = nullptr;
    std::string autosaveName_;
    guint saveSource_ = 0;
};

} // namespace platform::gtk
