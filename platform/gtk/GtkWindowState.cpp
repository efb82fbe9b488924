#include "platform/gtk/GtkWindowState.h"

namespace platform::gtk {

namespace {
GdkToplevelState stateOf(GdkSurface* surface)
{
    return surface && GDK_IS_TOPLEVEL(surface) ? gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) : GdkToplevelState(0);
}
} // namespace

GtkWindowState::GtkWindowState(GtkWindow* window) : window_(window)
{
    g_signal_connect(window_, "notify::is-active", G_CALLBACK(&GtkWindowState::onActiveChanged), this);
    g_signal_connect(window_, "realize", G_CALLBACK(&GtkWindowState::onRealize), this);
    g_signal_connect(window_, "unrealize", G_CALLBACK(&GtkWindowState::onUnrealize), this);
    if (gtk_widget_get_realized(GTK_WIDGET(window_))) onRealize(GTK_WIDGET(window_), this);
}

GtkWindowState::~GtkWindowState()
{
    if (surface_) g_signal_handlers_disconnect_by_data(surface_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
}

bool GtkWindowState::isActive() const { return gtk_window_is_active(window_); }

bool GtkWindowState::isMinimized() const { return stateOf(surface_) & GDK_TOPLEVEL_STATE_MINIMIZED; }

// Without occlusion reports the window counts as seen while it is mapped and not minimised.
bool GtkWindowState::isOnScreen() const
{
    if (!surface_ || !gtk_widget_get_mapped(GTK_WIDGET(window_)) || !gdk_surface_get_mapped(surface_)) return false;
    const GdkToplevelState state = stateOf(surface_);
#if GTK_CHECK_VERSION(4, 12, 0)
    if (state & GDK_TOPLEVEL_STATE_SUSPENDED) return false;
#endif
    return !(state & GDK_TOPLEVEL_STATE_MINIMIZED);
}

void GtkWindowState::fire(WindowEvent event)
{
    if (auto observer = observer_.lock()) observer->windowEvent(event);
}

// One focus change stands for the application's whole resign or become-active sequence.
void GtkWindowState::onActiveChanged(GObject*, GParamSpec*, gpointer data)
{
    auto* self = static_cast<GtkWindowState*>(data);
    const bool active = self->isActive();
    if (active == self->active_) return;
    self->active_ = active;
    if (active) {
        self->fire(WindowEvent::didBecomeActive);
        return;
    }
    self->fire(WindowEvent::willResignActive);
    self->fire(WindowEvent::didResignKey);
    self->fire(WindowEvent::didResignActive);
}

void GtkWindowState::onRealize(GtkWidget* widget, gpointer data)
{
    auto* self = static_cast<GtkWindowState*>(data);
    self->surface_ = gtk_native_get_surface(GTK_NATIVE(widget));
    if (!self->surface_) return;
    g_signal_connect(self->surface_, "notify::state", G_CALLBACK(&GtkWindowState::onSurfaceChanged), self);
    g_signal_connect(self->surface_, "notify::mapped", G_CALLBACK(&GtkWindowState::onSurfaceChanged), self);
}

void GtkWindowState::onUnrealize(GtkWidget*, gpointer data)
{
    auto* self = static_cast<GtkWindowState*>(data);
    if (self->surface_) g_signal_handlers_disconnect_by_data(self->surface_, self);
    self->surface_ = nullptr;
}

void GtkWindowState::onSurfaceChanged(GObject*, GParamSpec*, gpointer data)
{
    auto* self = static_cast<GtkWindowState*>(data);
    const bool minimized = self->isMinimized();
    if (minimized != self->minimized_) {
        self->minimized_ = minimized;
        self->fire(minimized ? WindowEvent::didMiniaturize : WindowEvent::didDeminiaturize);
    }
    const bool onScreen = self->isOnScreen();
    if (onScreen != self->onScreen_) {
        self->onScreen_ = onScreen;
        self->fire(WindowEvent::didChangeOcclusionState);
    }
}

} // namespace platform::gtk
