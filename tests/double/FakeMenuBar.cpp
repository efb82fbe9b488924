/*
 * Implements the menu side of the toolkit double, journaling what is asked of it. The installed
 * menus live in the toolkit and the menu bar only refers to them, so a check mark set through the
 * bar shows up in menuItem().
 */
#include "tests/double/FakeMenuBar.h"

#include "tests/double/FakePlatform.h"

namespace fake {

void FakeMenuBar::setChecked(const std::string& action, bool on)
{
    journal_.add("menu.setChecked " + action + " " + (on ? "on" : "off"));
    for (auto& menu : menus_)
        for (auto& item : menu.items)
            if (item.action == action) item.checked = on;
}

std::unique_ptr<platform::MenuBar> FakeToolkit::setMainMenu(std::vector<platform::Menu> installed)
{
    journal_.add("toolkit.setMainMenu");
    menus = std::move(installed);
    // The bar holds references into this toolkit and must not outlive it.
    return std::make_unique<FakeMenuBar>(journal_, menus);
}

void FakeToolkit::showAboutPanel(const platform::AboutPanelOptions& options)
{
    journal_.add("toolkit.showAboutPanel " + options.applicationName + " | " + options.credits + " | " +
                 options.version.value_or("(none)"));
}

void FakeToolkit::setIcon(const std::string& folder, const std::string& name)
{
    journal_.add("toolkit.setIcon " + folder + " " + name);
}

void FakeToolkit::setSingleInstance(const std::string& key) { journal_.add("toolkit.setSingleInstance " + key); }

platform::MenuItem* FakeToolkit::menuItem(const std::string& menu, const std::string& title)
{
    // The first match wins; the pointer goes into menus and is invalid after the next setMainMenu.
    for (auto& m : menus)
        if (m.title == menu)
            for (auto& item : m.items)
                if (item.title == title) return &item;
    return nullptr;
}

} // namespace fake
