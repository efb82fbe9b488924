#include "platform/gtk/GtkWindowState.h"

namespace platform::gtk {

namespace {
constexpr guint focusSettleMs = 0;
GdkToplevelState stateOf(GdkSurface* surface)
{
    return surface && GDK_IS_TOPLEVEL(surface) ? gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) : GdkToplevelState(0);
}

// An open popover under `widget`, such as a menu of the menu bar (F10).
bool hasMappedPopover(GtkWidget* widget)
{
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER(child) && gtk_widget_get_mapped(child)) return true;
        if (hasMappedPopover(child)) return true;
    }
    return false;
}
} // namespace

GtkWindowState::GtkWindowState(GtkWindow* window) : window_(window)
{
    watchToplevels();
    g_signal_connect(window_, "realize", G_CALLBACK(&GtkWindowState::onRealize), this);
    g_signal_connect(window_, "unrealize", G_CALLBACK(&GtkWindowState::onUnrealize), this);
    if (gtk_widget_get_realized(GTK_WIDGET(window_))) onRealize(GTK_WIDGET(window_), this);
}

GtkWindowState::~GtkWindowState()
{
    if (settleSource_) g_source_remove(settleSource_);
    if (toplevels_) {
        g_signal_handlers_disconnect_by_data(toplevels_, this);
        for (guint i = 0; i < g_list_model_get_n_items(toplevels_); ++i) {
            GObject* window = G_OBJECT(g_list_model_get_item(toplevels_, i));
            g_signal_handlers_disconnect_by_data(window, this);
            g_object_unref(window);
        }
    }
    if (surface_) g_signal_handlers_disconnect_by_data(surface_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
}

// Every toplevel of this process is the shell's: the main window, About,
// alerts and the progress panel.
void GtkWindowState::watchToplevels()
{
    toplevels_ = gtk_window_get_toplevels();
    g_signal_connect(toplevels_, "items-changed", G_CALLBACK(&GtkWindowState::onToplevelsChanged), this);
    onToplevelsChanged(toplevels_, 0, 0, g_list_model_get_n_items(toplevels_), this);
    keyWindow_ = gtk_window_is_active(window_);
    active_ = isActive();
}

void GtkWindowState::onToplevelsChanged(GListModel* list, guint position, guint, guint added, gpointer data)
{
    for (guint i = position; i < position + added; ++i) {
        GObject* window = G_OBJECT(g_list_model_get_item(list, i));
        // A window seen again after a move in the list is connected once.
        g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(&GtkWindowState::onActiveChanged), data);
        g_signal_connect(window, "notify::is-active", G_CALLBACK(&GtkWindowState::onActiveChanged), data);
        g_object_unref(window);
    }
}

bool GtkWindowState::menuOpen() const { return hasMappedPopover(GTK_WIDGET(window_)); }

bool GtkWindowState::isActive() const
{
    if (menuOpen()) return true;
    for (guint i = 0; i < g_list_model_get_n_items(toplevels_); ++i) {
        GtkWindow* window = GTK_WINDOW(g_list_model_get_item(toplevels_, i));
        const bool active = gtk_window_is_active(window);
        g_object_unref(window);
        if (active) return true;
    }
    return false;
}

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

// The main window losing the focus gives the pointer back at once. Whether
// the application lost it too is known once the focus has landed: moving to a
// panel of the shell takes the window system one focus-out and one focus-in,
// and the panel's arrives just after the main window's.
void GtkWindowState::onActiveChanged(GObject*, GParamSpec*, gpointer data)
{
    auto* self = static_cast<GtkWindowState*>(data);
    const bool key = gtk_window_is_active(self->window_);
    if (key != self->keyWindow_) {
        self->keyWindow_ = key;
        if (!key) self->fire(WindowEvent::didResignKey);
    }
    if (!self->settleSource_)
        self->settleSource_ = g_timeout_add_full(G_PRIORITY_LOW, focusSettleMs, &GtkWindowState::settleFocus, self, nullptr);
}

gboolean GtkWindowState::settleFocus(gpointer data)
{
    auto* self = static_cast<GtkWindowState*>(data);
    self->settleSource_ = 0;
    const bool active = self->isActive();
    if (active == self->active_) return G_SOURCE_REMOVE;
    self->active_ = active;
    if (active) {
        self->fire(WindowEvent::didBecomeActive);
        return G_SOURCE_REMOVE;
    }
    self->fire(WindowEvent::willResignActive);
    self->fire(WindowEvent::didResignActive);
    return G_SOURCE_REMOVE;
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
