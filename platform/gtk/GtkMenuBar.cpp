/*
 * Turns the menus into a GMenu model on the application and gives each distinct item it offers an
 * application action. The constructor sends each menu through section, which calls bind for the
 * items it keeps; the model refers to the actions only by name. An activation comes back through
 * onActivate, which runs the item's own function or goes to performStandard. The records in
 * bindings_ are the signal data of those actions, so the destructor disconnects them before they
 * are freed.
 */
#include "platform/gtk/GtkMenuBar.h"

#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/GtkStandardActions.h"

namespace platform::gtk {

// Signal handlers hold a plain pointer to this record, so it lives on the heap and keeps its
// address when bindings_ grows.
struct GtkMenuBar::Binding {
    GtkMenuBar* owner;
    std::string name;
    StandardAction standard;
    std::function<void()> perform;
    GObjectPtr<GSimpleAction> action;
};

namespace {

// Linux has no services menu and no hiding of other applications.
bool offered(const MenuItem& item)
{
    return item.role != MenuRole::services && item.standard != StandardAction::hideOthers &&
           item.standard != StandardAction::showAll;
}

// The name comes without the "app." prefix. Items with the same standard action get the same name
// and so share one action.
std::string actionName(const MenuItem& item)
{
    return item.standard == StandardAction::none ? item.action : standardActionName(item.standard);
}

void showMenuBarUnlessFullScreen(GObject* window, GParamSpec*, gpointer)
{
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window),
                                            !gtk_window_is_fullscreen(GTK_WINDOW(window)));
}

} // namespace

std::string GtkMenuBar::accelerator(const MenuItem& item)
{
    // GNOME's full-screen key in place of Command-Control-F.
    if (item.standard == StandardAction::toggleFullScreen) return "F11";
    // Command already becomes Control below, so an item that asks for Control itself gets no
    // accelerator.
    if (item.key.empty() || (item.modifiers & Modifier::control)) return {};
    // Command and Shift with "s" give "<Control><Shift>s". GTK wants punctuation by key name, so
    // Command with "," gives "<Control>comma".
    std::string out;
    if (item.modifiers & Modifier::command) out += "<Control>";
    if (item.modifiers & Modifier::shift) out += "<Shift>";
    if (item.modifiers & Modifier::option) out += "<Alt>";
    if (item.key == ",") return out + "comma";
    if (item.key == "?") return out + "question";
    // The size is in bytes, so a single character outside ASCII is left without an accelerator
    // too.
    if (item.key.size() != 1) return {};
    return out + item.key;
}

GtkMenuBar::GtkMenuBar(GtkApplication* application, std::vector<Menu> menus, Toolkit& toolkit)
    : application_(application), menus_(std::move(menus)), toolkit_(toolkit)
{
    auto bar = GObjectPtr<GMenu>::adopt(g_menu_new());
    for (const Menu& menu : menus_) {
        // section returns a reference the caller owns. The bar takes its own when the submenu is
        // appended, so this one can go at the end of the loop body.
        auto submenu = GObjectPtr<GMenu>::adopt(section(menu.items));
        g_menu_append_submenu(bar.get(), menu.title.c_str(), G_MENU_MODEL(submenu.get()));
    }
    gtk_application_set_menubar(application_, G_MENU_MODEL(bar.get()));
    // The signal reports only windows added from now on, so the menu bar must exist before the
    // application's windows are added.
    g_signal_connect(application_, "window-added", G_CALLBACK(&GtkMenuBar::onWindowAdded), nullptr);
}

GtkMenuBar::~GtkMenuBar()
{
    // Function and data must both match what the constructor connected, hence the null data.
    g_signal_handlers_disconnect_by_func(application_, reinterpret_cast<gpointer>(&GtkMenuBar::onWindowAdded),
                                         nullptr);
    for (const auto& binding : bindings_) {
        // The application or a menu may still hold the action, so its handler must go before the
        // binding it points to.
        g_signal_handlers_disconnect_by_data(binding->action.get(), binding.get());
        g_action_map_remove_action(G_ACTION_MAP(application_), binding->name.c_str());
    }
}

// The items as sections of one menu: GTK draws a separator between sections.
GMenu* GtkMenuBar::section(const std::vector<MenuItem>& items)
{
    // This reference passes to the caller, unlike the inner sections, which are released here once
    // appended.
    GMenu* menu = g_menu_new();
    auto current = GObjectPtr<GMenu>::adopt(g_menu_new());
    const auto flush = [&] {
        // An empty section is dropped, so leading, trailing or doubled separators draw nothing. A,
        // separator, separator, B gives two sections, as does a group between them with no item on
        // offer.
        if (g_menu_model_get_n_items(G_MENU_MODEL(current.get())) > 0)
            g_menu_append_section(menu, nullptr, G_MENU_MODEL(current.get()));
        current = GObjectPtr<GMenu>::adopt(g_menu_new());
    };
    for (const MenuItem& item : items) {
        if (item.separator) {
            flush();
            continue;
        }
        if (!offered(item)) continue;
        bind(item);
        g_menu_append(current.get(), item.title.c_str(), ("app." + actionName(item)).c_str());
    }
    // The last group has no separator after it and is appended here.
    flush();
    return menu;
}

void GtkMenuBar::bind(const MenuItem& item)
{
    const std::string name = actionName(item);
    // The first item with a name wins. A later one still appears in the menu but runs the first
    // one's function and shares its check state and accelerator.
    for (const auto& binding : bindings_)
        if (binding->name == name) return;
    // The boolean state is what makes GTK show a check mark. The new variant is floating, so the
    // action takes it over.
    GSimpleAction* action = item.checkable
                                ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(item.checked))
                                : g_simple_action_new(name.c_str(), nullptr);
    // The binding adopts the creation reference and the action map adds its own, so the action
    // stays valid for setChecked and the destructor.
    auto binding = std::make_unique<Binding>(
        Binding{this, name, item.standard, item.perform, GObjectPtr<GSimpleAction>::adopt(action)});
    g_signal_connect(action, "activate", G_CALLBACK(&GtkMenuBar::onActivate), binding.get());
    g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action));
    if (const std::string accel = accelerator(item); !accel.empty()) {
        const char* accels[] = {accel.c_str(), nullptr};
        gtk_application_set_accels_for_action(application_, ("app." + name).c_str(), accels);
    }
    bindings_.push_back(std::move(binding));
}

// This moves the check mark without running the item's function. A click does not flip the mark by
// itself, since GSimpleAction toggles a boolean state only when nothing handles "activate". An
// unknown name changes nothing.
void GtkMenuBar::setChecked(const std::string& action, bool on)
{
    for (const auto& binding : bindings_)
        if (binding->name == action) g_simple_action_set_state(binding->action.get(), g_variant_new_boolean(on));
}

void GtkMenuBar::onActivate(GSimpleAction*, GVariant*, gpointer data)
{
    auto* binding = static_cast<Binding*>(data);
    if (binding->standard == StandardAction::none) {
        if (binding->perform) binding->perform();
    } else {
        binding->owner->performStandard(binding->standard);
    }
}

void GtkMenuBar::performStandard(StandardAction action)
{
    // Closing the one window quits, as the window's own close does.
    if (action == StandardAction::terminate || action == StandardAction::close) return toolkit_.terminate();
    performStandardAction(application_, action);
}

void GtkMenuBar::onWindowAdded(GtkApplication*, GtkWindow* window, gpointer)
{
    // Only application windows can show the menu bar; dialogs and other plain windows are left
    // alone.
    if (!GTK_IS_APPLICATION_WINDOW(window)) return;
    // The notification comes only on a change, so the call after it sets the state the window has
    // now.
    g_signal_connect(window, "notify::fullscreened", G_CALLBACK(&showMenuBarUnlessFullScreen), nullptr);
    showMenuBarUnlessFullScreen(G_OBJECT(window), nullptr, nullptr);
}

} // namespace platform::gtk
