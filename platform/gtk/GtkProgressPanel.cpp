/*
 * Shows a small window with a text, a progress bar and a Cancel button, presented as soon as it is
 * constructed. The button and Escape both lead to pressed, which calls the owner's cancel function
 * and leaves the window open. Only close or the destructor takes the window away. In the
 * indeterminate state a timer moves the bar until then.
 */
#include <gtk/gtk.h>

#include "platform/gtk/GtkDialogs.h"

namespace platform::gtk {
namespace {

class GtkProgressPanel : public ProgressPanel {
public:
    GtkProgressPanel(const ProgressPanelContent& content, std::function<void()> cancel) : cancel_(std::move(cancel))
    {
        window_ = GTK_WINDOW(gtk_window_new());
        // GTK holds its own reference to a toplevel window and drops it on destroy. This one keeps
        // window_ valid until the destructor releases it.
        g_object_ref_sink(window_);
        gtk_window_set_title(window_, content.title.c_str());
        gtk_window_set_resizable(window_, FALSE);
        gtk_window_set_deletable(window_, FALSE);
        gtk_window_set_default_size(window_, 380, 118);
        GApplication* application = g_application_get_default();
        // With no GTK application or no active window the panel simply has no parent.
        if (GTK_IS_APPLICATION(application))
            if (GtkWindow* parent = gtk_application_get_active_window(GTK_APPLICATION(application)))
                gtk_window_set_transient_for(window_, parent);

        GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
        gtk_widget_set_margin_start(column, 20);
        gtk_widget_set_margin_end(column, 20);
        gtk_widget_set_margin_top(column, 20);
        gtk_widget_set_margin_bottom(column, 12);
        GtkWidget* label = gtk_label_new(content.text.c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_box_append(GTK_BOX(column), label);
        bar_ = GTK_PROGRESS_BAR(gtk_progress_bar_new());
        gtk_box_append(GTK_BOX(column), GTK_WIDGET(bar_));
        GtkWidget* button = gtk_button_new_with_label("Cancel");
        gtk_widget_set_halign(button, GTK_ALIGN_END);
        // The handlers get a plain pointer to this panel, so it must stay at one address while the
        // window exists.
        g_signal_connect(button, "clicked", G_CALLBACK(&GtkProgressPanel::pressed), this);
        gtk_box_append(GTK_BOX(column), button);
        gtk_window_set_child(window_, column);

        // Escape presses Cancel.
        GtkEventController* keys = gtk_shortcut_controller_new();
        // The controller takes over the shortcut, and the shortcut its trigger and action, so
        // nothing is released here. It sits on the window, so the key works from whichever child
        // has the focus.
        gtk_shortcut_controller_add_shortcut(
            GTK_SHORTCUT_CONTROLLER(keys),
            gtk_shortcut_new(gtk_shortcut_trigger_parse_string("Escape"),
                             gtk_callback_action_new(&GtkProgressPanel::escape, this, nullptr)));
        gtk_widget_add_controller(GTK_WIDGET(window_), keys);
        // TRUE stops the default handler, which would destroy the window behind the owner's back.
        // gtk_window_destroy in close does not send this signal.
        g_signal_connect(window_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer) { return TRUE; }), nullptr);

        if (!content.determinate) setIndeterminate();
        gtk_window_present(window_);
    }

    ~GtkProgressPanel() override
    {
        // Needed before the unref: it stops the timer and destroys the window if the owner has not
        // closed the panel yet.
        close();
        g_object_unref(window_);
    }

    void setValue(double value) override
    {
        // Setting a fraction would take the bar out of its pulsing mode, so values are ignored
        // while the timer runs. On a determinate bar the range is 0 to 1.
        if (!pulse_) gtk_progress_bar_set_fraction(bar_, value);
    }

    void setIndeterminate() override
    {
        // A second timer would overwrite the first one's id, and close could then no longer remove
        // the first.
        if (pulse_) return;
        gtk_progress_bar_pulse(bar_);
        // Ten pulses a second. The timer holds the bar by plain pointer, so it must be removed
        // before the window is destroyed.
        pulse_ = g_timeout_add(100, &GtkProgressPanel::tick, bar_);
    }

    void close() override
    {
        // The timer goes first because its callback uses the bar. The zeroed id and closed_ make
        // repeated calls harmless, including the one from the destructor.
        if (pulse_) g_source_remove(pulse_);
        pulse_ = 0;
        if (!closed_) gtk_window_destroy(window_);
        closed_ = true;
    }

private:
    static gboolean tick(gpointer bar)
    {
        gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar));
        return G_SOURCE_CONTINUE;
    }

    static gboolean escape(GtkWidget*, GVariant*, gpointer data)
    {
        pressed(nullptr, data);
        // Marks the key as handled.
        return TRUE;
    }

    static void pressed(GtkButton*, gpointer data)
    {
        auto* self = static_cast<GtkProgressPanel*>(data);
        // Cancelling may drop this panel: keep nothing of it past the call.
        auto cancel = self->cancel_;
        // An empty function makes Cancel do nothing.
        if (cancel) cancel();
    }

    GtkWindow* window_ = nullptr;
    GtkProgressBar* bar_ = nullptr;
    guint pulse_ = 0;
    bool closed_ = false;
    std::function<void()> cancel_;
};

} // namespace

// The caller owns the panel; dropping it closes the window.
std::unique_ptr<ProgressPanel> GtkDialogs::showProgress(const ProgressPanelContent& content,
                                                        std::function<void()> cancel)
{
    return std::make_unique<GtkProgressPanel>(content, std::move(cancel));
}

} // namespace platform::gtk
