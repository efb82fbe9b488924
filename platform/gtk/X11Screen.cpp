/*
 * Reads monitor and window geometry from GDK and X and converts it to root-window device pixels,
 * then re-bases such rectangles and points on the primary monitor. The first rectangle of
 * monitors() is the primary when GDK names one, and that is the base which toGlobal() and toRoot()
 * take. In a build without GDK's X11 backend the list stays empty and contentInRoot() finds
 * nothing.
 */
#include "platform/gtk/X11Screen.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace platform::gtk::x11screen {

std::vector<Rect> monitors(GdkDisplay* display)
{
    std::vector<Rect> out;
#ifdef GDK_WINDOWING_X11
    if (!display || !GDK_IS_X11_DISPLAY(display)) return out;
    GdkMonitor* primary = gdk_x11_display_get_primary_monitor(display);
    GListModel* list = gdk_display_get_monitors(display);
    const guint count = g_list_model_get_n_items(list);
    for (guint i = 0; i < count; ++i) {
        auto* monitor = GDK_MONITOR(g_list_model_get_item(list, i));
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        // GDK gives application pixels; the root window counts device pixels.
        const double scale = gdk_monitor_get_scale_factor(monitor);
        const Rect rect{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
        // When GDK names no primary, nothing moves to the front and the list keeps GDK's own
        // order.
        if (monitor == primary) out.insert(out.begin(), rect);
        else out.push_back(rect);
        // g_list_model_get_item() returned a new reference, so each round has to drop it.
        g_object_unref(monitor);
    }
#else
    (void)display;
#endif
    return out;
}

Rect toGlobal(Rect root, Rect primary)
{
    // The flip measures from the primary's bottom edge to the rectangle's bottom edge. With a
    // primary of {0, 0, 1920, 1080}, a root rectangle at y 50 and 300 high gets y = 0 + 1080 - (50
    // + 300) = 730.
    return {root.x - primary.x, primary.y + primary.height - (root.y + root.height), root.width, root.height};
}

// Only shifts, without a flip: the target's y already runs downward from the primary's top left
// corner.
Point toRoot(Point warpTarget, Rect primary) { return {warpTarget.x + primary.x, warpTarget.y + primary.y}; }

std::optional<Rect> contentInRoot(GtkWindow* window)
{
#ifdef GDK_WINDOWING_X11
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
    GtkWidget* content = gtk_window_get_child(window);
    if (!content) content = GTK_WIDGET(window);
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(content, GTK_WIDGET(window), &bounds)) return std::nullopt;
    double offsetX = 0;
    double offsetY = 0;
    // Client-side shadows sit between the surface's corner and the window's widgets.
    gtk_native_get_surface_transform(GTK_NATIVE(window), &offsetX, &offsetY);

    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    int rootX = 0;
    int rootY = 0;
    ::Window child = 0;
    // Asks the X server where the surface's own corner lies on the root window; it fails when the
    // two are on different screens.
    if (!XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display), 0, 0, &rootX,
                               &rootY, &child))
        return std::nullopt;
    const double scale = gdk_surface_get_scale_factor(surface);
    // The root position is in device pixels already, so only the GTK offsets are scaled: rootX
    // 100, offset 10, bounds at 0 and scale 2 give 120.
    return Rect{rootX + (offsetX + bounds.origin.x) * scale, rootY + (offsetY + bounds.origin.y) * scale,
                bounds.size.width * scale, bounds.size.height * scale};
#else
    (void)window;
    return std::nullopt;
#endif
}

} // namespace platform::gtk::x11screen
