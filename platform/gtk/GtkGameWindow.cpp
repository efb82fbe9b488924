/*
 * Wraps one GTK 4 application window and remembers its size and maximized state between runs. Once
 * setFrameAutosaveName has named a settings group, property notifications arm a short timer, and
 * the timer, a close request, the application's shutdown or the destructor writes the frame
 * through saveFrame. The signal handlers and the timer hold a bare pointer to this object, so the
 * destructor has to stop them all before it lets the window go.
 */
#include "platform/gtk/GtkGameWindow.h"

#include <cstdio>

#include "platform/gtk/GtkWebKitView.h"

namespace platform::gtk {

namespace {
// Casting a reference, not a pointer, throws std::bad_cast when the view does not come from the
// WebKit backend.
GtkWidget* widgetOf(WebView& view) { return dynamic_cast<GtkWebKitView&>(view).widget(); }
constexpr guint frameSaveDelayMs = 300;
} // namespace

GtkGameWindow::GtkGameWindow(GtkApplication* application, Size contentSize, KeyFileStore& settings)
    : window_(GTK_WINDOW(gtk_application_window_new(application))), application_(application), settings_(settings)
{
    // An own reference keeps window_ valid even after the toolkit has destroyed the window on
    // close; the destructor gives it back.
    g_object_ref(window_);
    gtk_window_set_default_size(window_, static_cast<int>(contentSize.width), static_cast<int>(contentSize.height));
    gtk_widget_add_css_class(GTK_WIDGET(window_), "korrowan-window");
    state_ = std::make_unique<GtkWindowState>(window_);
    // Before the toolkit's own handler, which may end the application.
    g_signal_connect(window_, "close-request", G_CALLBACK(&GtkGameWindow::onCloseRequest), this);
    // The process leaves without tearing the window down, so the last resize is written here.
    if (application_) g_signal_connect(application_, "shutdown", G_CALLBACK(&GtkGameWindow::onShutdown), this);
}

GtkGameWindow::~GtkGameWindow()
{
    // Goes first, while the window it was built on still exists.
    state_.reset();
    // Also removes the timer, which would otherwise fire with a dangling pointer. The handlers are
    // disconnected next, before the window is destroyed, so no late notification can arm it again.
    savePendingFrame();
    g_signal_handlers_disconnect_by_data(window_, this);
    if (application_) g_signal_handlers_disconnect_by_data(application_, this);
    if (css_) {
        gtk_style_context_remove_provider_for_display(gtk_widget_get_display(GTK_WIDGET(window_)),
                                                      GTK_STYLE_PROVIDER(css_));
        g_object_unref(css_);
    }
    gtk_window_destroy(window_);
    g_object_unref(window_);
}

void GtkGameWindow::setTitle(const std::string& title) { gtk_window_set_title(window_, title.c_str()); }

void GtkGameWindow::setMinContentSize(Size size)
{
    gtk_widget_set_size_request(GTK_WIDGET(window_), static_cast<int>(size.width), static_cast<int>(size.height));
}

void GtkGameWindow::setBackground(Color color)
{
    char css[160];
    // Channels run from 0 to 1; adding 0.5 before the cast rounds to nearest, so 0.5 becomes 127.5
    // + 0.5 = 128. The selector matches the class set in the constructor and leaves other windows
    // of the display alone.
    std::snprintf(css, sizeof css, "window.korrowan-window { background-color: rgba(%d,%d,%d,%.3f); }",
                  static_cast<int>(color.red * 255 + 0.5), static_cast<int>(color.green * 255 + 0.5),
                  static_cast<int>(color.blue * 255 + 0.5), color.alpha);
    // One provider is registered for the window's lifetime. Later calls load new text into it,
    // which replaces the old rule instead of stacking another.
    if (!css_) {
        css_ = gtk_css_provider_new();
        gtk_style_context_add_provider_for_display(gtk_widget_get_display(GTK_WIDGET(window_)),
                                                   GTK_STYLE_PROVIDER(css_),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    gtk_css_provider_load_from_data(css_, css, -1);
}

// GTK 4 cannot place windows; the window manager chooses the position.
void GtkGameWindow::center() {}

// Restores the stored frame first and connects the notifications after it, so that setting the
// restored size does not schedule a save.
void GtkGameWindow::setFrameAutosaveName(const std::string& name)
{
    autosaveName_ = name;
    const auto width = settings_.integer(name.c_str(), "width");
    const auto height = settings_.integer(name.c_str(), "height");
    // Both sides must be present and between 1 and 99999, or neither is used: a stored 1280 by 0
    // leaves the constructor's size in place.
    if (width && height && *width > 0 && *height > 0 && *width < 100000 && *height < 100000)
        gtk_window_set_default_size(window_, static_cast<int>(*width), static_cast<int>(*height));
    if (settings_.boolean(name.c_str(), "maximized").value_or(false)) gtk_window_maximize(window_);

    g_signal_connect(window_, "notify::default-width", G_CALLBACK(&GtkGameWindow::onStateChanged), this);
    g_signal_connect(window_, "notify::default-height", G_CALLBACK(&GtkGameWindow::onStateChanged), this);
    g_signal_connect(window_, "notify::maximized", G_CALLBACK(&GtkGameWindow::onStateChanged), this);
}

void GtkGameWindow::onStateChanged(GObject*, GParamSpec*, gpointer data)
{
    auto* self = static_cast<GtkGameWindow*>(data);
    // Resizing sends a stream of notifications; write the file once it settles.
    if (self->saveSource_) g_source_remove(self->saveSource_);
    // Each change restarts the wait: notifications at 0, 100 and 200 ms lead to one write at about
    // 500 ms.
    self->saveSource_ = g_timeout_add(frameSaveDelayMs, &GtkGameWindow::saveFrameSoon, self);
}

gboolean GtkGameWindow::saveFrameSoon(gpointer data)
{
    auto* self = static_cast<GtkGameWindow*>(data);
    // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten here; a later
    // g_source_remove must not get a stale one.
    self->saveSource_ = 0;
    self->saveFrame();
    return G_SOURCE_REMOVE;
}

// A change still waiting for its delayed write is written now, so the last resize is kept.
void GtkGameWindow::savePendingFrame()
{
    if (!saveSource_) return;
    g_source_remove(saveSource_);
    saveSource_ = 0;
    saveFrame();
}

gboolean GtkGameWindow::onCloseRequest(GtkWindow*, gpointer data)
{
    static_cast<GtkGameWindow*>(data)->savePendingFrame();
    // FALSE lets the toolkit's own handling of the close go on.
    return FALSE;
}

void GtkGameWindow::onShutdown(GApplication*, gpointer data) { static_cast<GtkGameWindow*>(data)->savePendingFrame(); }

void GtkGameWindow::saveFrame()
{
    // A full-screen window writes nothing, so the group keeps the frame from before.
    if (autosaveName_.empty() || gtk_window_is_fullscreen(window_)) return;
    const char* group = autosaveName_.c_str();
    const bool maximized = gtk_window_is_maximized(window_);
    // While maximized only the flag is written. The stored width and height stay those of the
    // normal window, ready for when it is restored.
    if (!maximized) {
        int width = 0;
        int height = 0;
        gtk_window_get_default_size(window_, &width, &height);
        if (width > 0 && height > 0) {
            settings_.setInteger(group, "width", width);
            settings_.setInteger(group, "height", height);
        }
    }
    settings_.setBoolean(group, "maximized", maximized);
    settings_.save();
}

void GtkGameWindow::setContent(WebView& view) { gtk_window_set_child(window_, widgetOf(view)); }

void GtkGameWindow::show(bool front)
{
    if (front) gtk_window_present(window_);
    else gtk_widget_set_visible(GTK_WIDGET(window_), TRUE);
}

void GtkGameWindow::makeFirstResponder(WebView& view) { gtk_widget_grab_focus(widgetOf(view)); }

bool GtkGameWindow::isFullScreen() const { return gtk_window_is_fullscreen(window_); }

void GtkGameWindow::toggleFullScreen()
{
    // The change is a request to the window manager, so isFullScreen may still give the old answer
    // right after this call.
    if (gtk_window_is_fullscreen(window_)) gtk_window_unfullscreen(window_);
    else gtk_window_fullscreen(window_);
}

} // namespace platform::gtk
