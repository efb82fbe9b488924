#pragma once
// The menu bar on GTK 4: a GMenu model shown on application windows, its items
// as application actions with accelerators, which fire whatever has the focus.
#include <gtk/gtk.h>
#include <memory>
#include <vector>

#include "platform/Menu.h"
#include "platform/Toolkit.h"

namespace platform::gtk {

class GtkMenuBar : public MenuBar {
public:
    // `toolkit` performs the quit of "Quit" and "Close Window".
    GtkMenuBar(GtkApplication* application, std::vector<Menu> menus, Toolkit& toolkit);
    ~GtkMenuBar() override;
    GtkMenuBar(const GtkMenuBar&) = delete;
    GtkMenuBar& operator=(const GtkMenuBar&) = delete;

    void setChecked(const std::string& action, bool on) override;

    // GTK's accelerator for a key equivalent; empty when Linux has none.
    static std::string accelerator(const MenuItem& item);

private:
    struct Binding;
    GMenu* section(const std::vector<MenuItem>& items);
    void bind(const MenuItem& item);
    void performStandard(StandardAction action);
    static void onActivate(GSimpleAction*, GVariant*, gpointer binding);
    static void onWindowAdded(GtkApplication*, GtkWindow* window, gpointer);

    GtkApplication* application_;
    std::vector<Menu> menus_;
    Toolkit& toolkit_;
    std::vector<std::unique_ptr<Binding>> bindings_;
};

} // namespace platform::gtk
