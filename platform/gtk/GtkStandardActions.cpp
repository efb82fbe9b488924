/*
 * Names the standard menu actions and carries them out on the application's active window.
 * performStandardAction first tries the action as a WebKit editing command for the focused web
 * view, and only if it is none does it treat it as a window operation.
 */
#include "platform/gtk/GtkStandardActions.h"

#include <webkit/webkit.h>

namespace platform::gtk {

namespace {

// Null means "not an editing command" and sends performStandardAction on to its window actions.
const char* editingCommand(StandardAction action)
{
    switch (action) {
    case StandardAction::undo: return WEBKIT_EDITING_COMMAND_UNDO;
    case StandardAction::redo: return WEBKIT_EDITING_COMMAND_REDO;
    case StandardAction::cut: return WEBKIT_EDITING_COMMAND_CUT;
    case StandardAction::copy: return WEBKIT_EDITING_COMMAND_COPY;
    case StandardAction::paste: return WEBKIT_EDITING_COMMAND_PASTE;
    case StandardAction::selectAll: return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    default: return nullptr;
    }
}

// The web view that has the focus in `window`, or else its content.
WebKitWebView* webViewIn(GtkWindow* window)
{
    // The focus may lie on a widget inside the web view, so climb through the parents. With no
    // focus the loop does not run.
    for (GtkWidget* w = gtk_window_get_focus(window); w; w = gtk_widget_get_parent(w))
        if (WEBKIT_IS_WEB_VIEW(w)) return WEBKIT_WEB_VIEW(w);
    GtkWidget* child = gtk_window_get_child(window);
    return child && WEBKIT_IS_WEB_VIEW(child) ? WEBKIT_WEB_VIEW(child) : nullptr;
}

} // namespace

// An empty name stands for no action. The switch has no default, so a compiler can warn when a new
// enumerator lacks a name.
std::string standardActionName(StandardAction action)
{
    switch (action) {
    case StandardAction::none: return {};
    case StandardAction::hide: return "hide";
    case StandardAction::hideOthers: return "hide-others";
    case StandardAction::showAll: return "show-all";
    case StandardAction::terminate: return "quit";
    case StandardAction::close: return "close-window";
    case StandardAction::undo: return "undo";
    case StandardAction::redo: return "redo";
    case StandardAction::cut: return "cut";
    case StandardAction::copy: return "copy";
    case StandardAction::paste: return "paste";
    case StandardAction::selectAll: return "select-all";
    case StandardAction::toggleFullScreen: return "toggle-full-screen";
    case StandardAction::minimize: return "minimize";
    case StandardAction::zoom: return "zoom";
    case StandardAction::arrangeInFront: return "bring-all-to-front";
    }
    return {};
}

void performStandardAction(GtkApplication* application, StandardAction action)
{
    GtkWindow* window = gtk_application_get_active_window(application);
    if (!window) return;
    if (const char* command = editingCommand(action)) {
        // With no web view to receive it, the command is dropped rather than tried as a window
        // action.
        if (WebKitWebView* view = webViewIn(window)) webkit_web_view_execute_editing_command(view, command);
        return;
    }
    switch (action) {
    // Linux has no hiding of an application; minimising is the nearest.
    case StandardAction::hide:
    case StandardAction::minimize: gtk_window_minimize(window); break;
    // Zoom toggles: a maximised window goes back to its former size.
    case StandardAction::zoom:
        if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
        else gtk_window_maximize(window);
        break;
    case StandardAction::toggleFullScreen:
        if (gtk_window_is_fullscreen(window)) gtk_window_unfullscreen(window);
        else gtk_window_fullscreen(window);
        break;
    case StandardAction::arrangeInFront: gtk_window_present(window); break;
    // none, hideOthers, showAll, terminate and close end here and do nothing.
    default: break;
    }
}

} // namespace platform::gtk
