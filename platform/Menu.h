#pragma once
// The application's menu bar, described by the shell and built by the toolkit.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Key-equivalent modifiers, combined with "|". Command is the primary shortcut
// modifier; a toolkit without one uses its own (Ctrl on Linux).
enum Modifier : unsigned { command = 1u << 0, shift = 1u << 1, option = 1u << 2, control = 1u << 3 };

// Actions the toolkit performs itself (the responder chain).
enum class StandardAction {
    none,
    hide,
    hideOthers,
    showAll,
    terminate,
    close,
    undo,
    redo,
    cut,
    copy,
    paste,
    selectAll,
    toggleFullScreen,
    minimize,
    zoom,
    arrangeInFront,
};

// The toolkit's own part of a submenu: a services menu, the window list, help.
enum class MenuRole { none, services, windows, help };

struct MenuItem {
    std::string title;
    std::string key; // the key equivalent; empty for none
    unsigned modifiers = Modifier::command;
    // The shell's action's name, e.g. "menuNewGame"; items that share it share the action.
    std::string action;
    StandardAction standard = StandardAction::none;
    std::function<void()> perform; // for the shell's actions
    bool checkable = false;
    bool checked = false;
    std::vector<MenuItem> submenu;
    MenuRole role = MenuRole::none; // of the submenu
    bool separator = false;

    static MenuItem separatorItem()
    {
        MenuItem item;
        item.separator = true;
        return item;
    }
};

// A top-level menu: its title and its items.
struct Menu {
    std::string title;
    std::vector<MenuItem> items;
    MenuRole role = MenuRole::none;
};

// The installed menu bar.
class MenuBar {
public:
    virtual ~MenuBar() = default;
    // The check mark of the items of `action`.
    virtual void setChecked(const std::string& action, bool on) = 0;
};

} // namespace platform
