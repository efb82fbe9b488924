#pragma once
// The About panel on GTK 4: one GtkAboutDialog, hidden on close and presented
// again when asked for.
#include <gtk/gtk.h>
#include <string>

#include "platform/AboutPanel.h"

namespace platform::gtk {

class GtkAboutPanel {
public:
    GtkAboutPanel() = default;
    ~GtkAboutPanel();
    GtkAboutPanel(const GtkAboutPanel&) = delete;
    GtkAboutPanel& operator=(const GtkAboutPanel&) = delete;

    void show(const AboutPanelOptions& options, GtkWindow* parent, const std::string& iconName);

private:
    GtkWindow* dialog_ = nullptr;
};

} // namespace platform::gtk
