// What mouse look asks of the main window.
#include "platform/gtk/GtkGameWindow.h"
#include "platform/gtk/X11Screen.h"

namespace platform::gtk {

bool GtkGameWindow::isKeyWindow() const { return gtk_window_is_active(window_); }

// Only X11 places windows in a global space; elsewhere nothing can be parked.
std::optional<Rect> GtkGameWindow::contentScreenRect() const
{
    const auto monitors = x11screen::monitors(gtk_widget_get_display(GTK_WIDGET(window_)));
    const auto content = x11screen::contentInRoot(window_);
    if (monitors.empty() || !content) return std::nullopt;
    return x11screen::toGlobal(*content, monitors.front());
}

} // namespace platform::gtk
