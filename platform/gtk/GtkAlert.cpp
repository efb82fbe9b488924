/*
 * Shows an alert as a modal window and blocks its caller in a nested main loop until a button, a
 * close request or endAll() quits that loop. Events are still dispatched meanwhile, so other code
 * can run, including endAll() or a further alert. Each call keeps its state in an AlertRun on its
 * own stack, which the signal handlers reach by pointer and endAll() through `running_`. The
 * result is the index of the chosen button, or -1 once alerts have been ended.
 */
#include <gtk/gtk.h>

#include "platform/gtk/GtkDialogs.h"

namespace platform::gtk {

struct GtkDialogs::AlertRun {
    GMainLoop* loop = nullptr;
    // Stays -1 until a button is pressed, which is how runAlert() tells a closed window from a
    // choice.
    int answer = -1;
    bool ended = false;
};

namespace {
using AlertRun = GtkDialogs::AlertRun;

GtkWindow* activeWindow()
{
    GApplication* application = g_application_get_default();
    return GTK_IS_APPLICATION(application) ? gtk_application_get_active_window(GTK_APPLICATION(application)) : nullptr;
}

void pressed(GtkButton* button, gpointer data)
{
    auto* run = static_cast<AlertRun*>(data);
    run->answer = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "index"));
    g_main_loop_quit(run->loop);
}

gboolean closing(GtkWindow*, gpointer data)
{
    g_main_loop_quit(static_cast<AlertRun*>(data)->loop);
    // TRUE stops GTK's default handler from destroying the window while runAlert() still uses it.
    return TRUE; // the alert is destroyed by its caller
}

} // namespace

void GtkDialogs::endAll()
{
    // Set before the loops are quit, so that an alert requested from here on returns -1 without
    // opening. Entries are not removed here: each runAlert() erases its own when its loop returns,
    // and with nested alerts the outer loop returns only after the inner one.
    ended_ = true;
    for (AlertRun* run : running_) {
        run->ended = true;
        g_main_loop_quit(run->loop);
    }
}

int GtkDialogs::runAlert(const Alert& alert)
{
    if (ended_) return -1;
    GtkWidget* window = gtk_window_new();
    // This reference keeps the window valid through the nested loop and is released after
    // gtk_window_destroy().
    g_object_ref_sink(window);
    gtk_window_set_title(GTK_WINDOW(window), alert.title.c_str());
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    if (GtkWindow* parent = activeWindow()) gtk_window_set_transient_for(GTK_WINDOW(window), parent);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
    gtk_widget_set_margin_start(row, 20);
    gtk_widget_set_margin_end(row, 20);
    gtk_widget_set_margin_top(row, 20);
    gtk_widget_set_margin_bottom(row, 16);
    GtkWidget* icon = gtk_image_new_from_icon_name(alert.style == AlertStyle::warning ? "dialog-warning"
                                                                                       : "dialog-information");
    gtk_image_set_pixel_size(GTK_IMAGE(icon), 48);
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(row), icon);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
    GtkWidget* title = gtk_label_new(alert.title.c_str());
    gtk_widget_add_css_class(title, "title-3");
    gtk_label_set_xalign(GTK_LABEL(title), 0);
    gtk_label_set_wrap(GTK_LABEL(title), TRUE);
    gtk_box_append(GTK_BOX(column), title);
    GtkWidget* text = gtk_label_new(alert.text.c_str());
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    gtk_label_set_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 60);
    gtk_label_set_selectable(GTK_LABEL(text), TRUE);
    gtk_box_append(GTK_BOX(column), text);

    AlertRun run;
    run.loop = g_main_loop_new(nullptr, FALSE);
    // The first button is the default and sits at the right end, where GNOME puts it.
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    GtkWidget* first = nullptr;
    // Appending from last to first puts index 0 at the right: three buttons are added as 2, 1, 0,
    // yet each carries its original index, so the answer matches `alert.buttons`.
    for (int i = static_cast<int>(alert.buttons.size()) - 1; i >= 0; --i) {
        GtkWidget* button = gtk_button_new_with_label(alert.buttons[static_cast<std::size_t>(i)].c_str());
        g_object_set_data(G_OBJECT(button), "index", GINT_TO_POINTER(i));
        g_signal_connect(button, "clicked", G_CALLBACK(pressed), &run);
        gtk_box_append(GTK_BOX(buttons), button);
        if (i == 0) first = button;
    }
    gtk_box_append(GTK_BOX(column), buttons);
    gtk_box_append(GTK_BOX(row), column);
    gtk_window_set_child(GTK_WINDOW(window), row);
    if (first) {
        gtk_widget_add_css_class(first, "suggested-action");
        gtk_window_set_default_widget(GTK_WINDOW(window), first);
        gtk_window_set_focus(GTK_WINDOW(window), first);
    }
    g_signal_connect(window, "close-request", G_CALLBACK(closing), &run);

    gtk_window_present(GTK_WINDOW(window));
    running_.push_back(&run);
    g_main_loop_run(run.loop);
    // The entry must go before `run` leaves scope, or endAll() would follow a dangling pointer.
    std::erase(running_, &run);
    g_main_loop_unref(run.loop);
    gtk_window_destroy(GTK_WINDOW(window));
    g_object_unref(window);
    // Checked before the answer, so ending wins even if a button was pressed as well.
    if (run.ended) return -1;
    // Closed by the window manager: the last button, the one that changes nothing.
    if (run.answer < 0) return alert.buttons.empty() ? 0 : static_cast<int>(alert.buttons.size()) - 1;
    return run.answer;
}

} // namespace platform::gtk
