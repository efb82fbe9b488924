#pragma once
// The toolkit's own menu actions on GTK 4, done on the active window and the
// web view that has its focus.
#include <gtk/gtk.h>
#include <string>

#include "platform/Menu.h"

namespace platform::gtk {

// The application action's name, e.g. "toggle-full-screen".
std::string standardActionName(StandardAction action);

// Minimise, maximise, full screen, present and the web view's editing
// commands; quitting is the toolkit's.
void performStandardAction(GtkApplication* application, StandardAction action);

} // namespace platform::gtk
