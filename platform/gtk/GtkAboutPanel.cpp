/*
 * Builds the dialog on the first show() and keeps it hidden between uses, so each later call
 * refreshes the same window's texts and parent before presenting it.
 */
#include "platform/gtk/GtkAboutPanel.h"

namespace platform::gtk {

GtkAboutPanel::~GtkAboutPanel()
{
    if (!dialog_) return;
    gtk_window_destroy(dialog_);
    // gtk_window_destroy drops GTK's own reference; this releases the one show() took.
    g_object_unref(dialog_);
}

void GtkAboutPanel::show(const AboutPanelOptions& options, GtkWindow* parent, const std::string& iconName)
{
    if (!dialog_) {
        dialog_ = GTK_WINDOW(gtk_about_dialog_new());
        // GTK owns the new toplevel's first reference, so this second one keeps `dialog_` valid
        // until the destructor.
        g_object_ref(dialog_);
        gtk_window_set_hide_on_close(dialog_, TRUE);
        gtk_window_set_modal(dialog_, FALSE);
    }
    auto* about = GTK_ABOUT_DIALOG(dialog_);
    gtk_about_dialog_set_program_name(about, options.applicationName.c_str());
    gtk_window_set_title(dialog_, ("About " + options.applicationName).c_str());
    gtk_about_dialog_set_version(about, options.version ? options.version->c_str() : nullptr);
    // The comments line is GTK's small centred line under the version.
    gtk_about_dialog_set_comments(about, options.credits.c_str());
    if (!iconName.empty()) gtk_about_dialog_set_logo_icon_name(about, iconName.c_str());
    gtk_window_set_transient_for(dialog_, parent);
    gtk_window_present(dialog_);
}

} // namespace platform::gtk
