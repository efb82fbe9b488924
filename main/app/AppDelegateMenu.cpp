// The menu bar and its actions.
#include "main/app/AppDelegate.h"

using platform::MenuItem;
using platform::Modifier;
using platform::StandardAction;

namespace {

// Builds an item that names one of the toolkit's standard actions and has no callback of its own.
// The Command modifier is set even when no key is given; a caller that wants more must pass the
// full combination, Command included.
MenuItem standard(std::string title, StandardAction action, std::string key = {},
                  unsigned modifiers = Modifier::command)
{
    MenuItem item;
    item.title = std::move(title);
    item.standard = action;
    item.key = std::move(key);
    item.modifiers = modifiers;
    return item;
}

} // namespace

void AppDelegate::buildMenu()
{
    // The delegate owns the menu bar, so a strong reference in a callback could keep both alive
    // for good. This needs a delegate already held by a shared_ptr, as make() provides; otherwise
    // the pointer is empty and the items do nothing.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // An action of this delegate, done only while it exists.
    const auto own = [&weak](std::string title, std::string action, void (AppDelegate::*operation)(),
                             std::string key = {}) {
        MenuItem item;
        item.title = std::move(title);
        item.action = std::move(action);
        item.key = std::move(key);
        // Copies the weak pointer, since the callback outlives this function and the reference
        // held by the helper. Locking it keeps the delegate alive until the operation returns.
        item.perform = [weak, operation] {
            if (auto self = weak.lock()) ((*self).*operation)();
        };
        return item;
    };
    const MenuItem separator = MenuItem::separatorItem();

    // Carries a role instead of an action or a callback.
    MenuItem services;
    services.title = "Services";
    services.role = platform::MenuRole::services;

    std::vector<platform::Menu> menus;
    menus.push_back({"Korrowan",
                     {own("About Korrowan", "showAbout", &AppDelegate::showAbout),
                      own("Settings\u2026", "menuSettings", &AppDelegate::menuSettings, ","),
                      own("Check for Updates\u2026", "checkForUpdates", &AppDelegate::checkForUpdates), separator,
                      services, separator, standard("Hide Korrowan", StandardAction::hide, "h"),
                      standard("Hide Others", StandardAction::hideOthers, "h", Modifier::command | Modifier::option),
                      standard("Show All", StandardAction::showAll), separator,
                      standard("Quit Korrowan", StandardAction::terminate, "q")}});
    menus.push_back({"Game",
                     {own("New Game", "menuNewGame", &AppDelegate::menuNewGame, "n"),
                      own("Open Episodes\u2026", "menuOpenMap", &AppDelegate::menuOpenMap, "o"),
                      own("Pause / Resume", "menuTogglePause", &AppDelegate::menuTogglePause, "p"), separator,
                      standard("Close Window", StandardAction::close, "w")}});
    menus.push_back({"Edit",
                     {standard("Undo", StandardAction::undo, "z"),
                      standard("Redo", StandardAction::redo, "z", Modifier::command | Modifier::shift), separator,
                      standard("Cut", StandardAction::cut, "x"), standard("Copy", StandardAction::copy, "c"),
                      standard("Paste", StandardAction::paste, "v"),
                      standard("Select All", StandardAction::selectAll, "a")}});
    menus.push_back({"View",
                     {standard("Enter Full Screen", StandardAction::toggleFullScreen, "f",
                               Modifier::command | Modifier::control)}});
    menus.push_back({"Window",
                     {standard("Minimize", StandardAction::minimize, "m"), standard("Zoom", StandardAction::zoom),
                      separator, standard("Bring All to Front", StandardAction::arrangeInFront)},
                     platform::MenuRole::windows});

    // Built apart from the list because it also needs a check mark, which the helper doesn't set.
    MenuItem automatic = own("Check for Updates Automatically", "toggleAutoUpdates", &AppDelegate::toggleAutoUpdates);
    automatic.checkable = true;
    // The updater must exist before the menu is built, or the item starts unchecked whatever the
    // stored preference; the launch sequence creates it first.
    automatic.checked = updater && updater->automatic();
    // Keeps the action's name, "toggleAutoUpdates", as the handle by which toggleAutoUpdates()
    // finds the item later.
    autoUpdateItem = automatic.action;
    menus.push_back({"Help",
                     {own("Korrowan Help", "menuHelp", &AppDelegate::menuHelp, "?"), separator,
                      own("Check for Updates\u2026", "checkForUpdates", &AppDelegate::checkForUpdates), automatic},
                     platform::MenuRole::help});

    // The returned menu bar is kept because check marks are changed through it; the items built
    // here have been handed over.
    menuBar = toolkit_.setMainMenu(std::move(menus));
}

// These actions only pass a command name to the page, so the strings must match what the page
// expects. They can differ from the method's name: menuOpenMap sends "openEpisodes".
void AppDelegate::menuSettings() { send("openSettings"); }
void AppDelegate::menuNewGame() { send("newGame"); }
void AppDelegate::menuOpenMap() { send("openEpisodes"); }
void AppDelegate::menuTogglePause() { send("togglePause"); }
void AppDelegate::menuHelp() { send("help"); }

void AppDelegate::checkForUpdates()
{
    // The updater is created during launch; before that the action does nothing.
    if (updater) updater->check(false);
}

void AppDelegate::toggleAutoUpdates()
{
    if (!updater) return;
    updater->setAutomatic(!updater->automatic());
    // Reads the preference back instead of assuming the new value, so the mark shows what is in
    // force. If it was on, the call above turns it off and the mark is cleared. Without a menu the
    // preference still changes.
    if (autoUpdateItem && menuBar) menuBar->setChecked(*autoUpdateItem, updater->automatic());
}
