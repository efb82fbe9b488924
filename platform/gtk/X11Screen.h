#pragma once
// The pointer's global display space on X11: root-window pixels re-based on the
// primary monitor, y flipped upward (origin at its bottom left).
#include <gtk/gtk.h>
#include <optional>
#include <vector>

#include "platform/Pointer.h"

namespace platform::gtk::x11screen {

// Every monitor in root-window pixels, the primary first. Empty off X11.
std::vector<Rect> monitors(GdkDisplay* display);

Rect toGlobal(Rect root, Rect primary);
Point toRoot(Point warpTarget, Rect primary);

// The content of a window (its child, or the window) in root-window pixels.
std::optional<Rect> contentInRoot(GtkWindow* window);

} // namespace platform::gtk::x11screen
