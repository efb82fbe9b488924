/*
 * Compares the menu bar the delegate builds at launch with a table written out by hand, then
 * performs items to see what they do. Items are found by menu and title in the fake toolkit, and
 * their effect is read from the scripts sent to the web view, the preferences or the journal.
 * LaunchedFixture does the launch for most tests; a test that must prepare something first uses
 * the plain fixture and launches itself. The last test performs the actions after the delegate has
 * gone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/unit/app/AppDelegateFixture.h"

using platform::MenuRole;
using platform::StandardAction;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {
constexpr unsigned cmd = platform::Modifier::command;

// One expected menu item. An item either names an action of the delegate or has a standard one for
// the toolkit; Services has neither, as its role marks it instead.
struct Row {
    const char* title; // "-" for a separator
    const char* key;
    unsigned modifiers;
    const char* action; // the delegate's action, or "" for a standard one
    StandardAction standard;
};

struct MenuTable {
    const char* title;
    MenuRole role;
    std::vector<Row> rows;
};

// A title of "-" is what makes a row a separator. Its other values are not compared, because the
// test moves on once it has seen that the item is one.
const Row separator{"-", "", cmd, "", StandardAction::none};

const std::vector<MenuTable> expectedMenus = {
    {"Korrowan",
     MenuRole::none,
     {{"About Korrowan", "", cmd, "showAbout", StandardAction::none},
      {"Settings\u2026", ",", cmd, "menuSettings", StandardAction::none},
      {"Check for Updates\u2026", "", cmd, "checkForUpdates", StandardAction::none},
      separator,
      {"Services", "", cmd, "", StandardAction::none},
      separator,
      {"Hide Korrowan", "h", cmd, "", StandardAction::hide},
      {"Hide Others", "h", cmd | platform::Modifier::option, "", StandardAction::hideOthers},
      {"Show All", "", cmd, "", StandardAction::showAll},
      separator,
      {"Quit Korrowan", "q", cmd, "", StandardAction::terminate}}},
    {"Game",
     MenuRole::none,
     {{"New Game", "n", cmd, "menuNewGame", StandardAction::none},
      {"Open Episodes\u2026", "o", cmd, "menuOpenMap", StandardAction::none},
      {"Pause / Resume", "p", cmd, "menuTogglePause", StandardAction::none},
      separator,
      {"Close Window", "w", cmd, "", StandardAction::close}}},
    {"Edit",
     MenuRole::none,
     {{"Undo", "z", cmd, "", StandardAction::undo},
      {"Redo", "z", cmd | platform::Modifier::shift, "", StandardAction::redo},
      separator,
      {"Cut", "x", cmd, "", StandardAction::cut},
      {"Copy", "c", cmd, "", StandardAction::copy},
      {"Paste", "v", cmd, "", StandardAction::paste},
      {"Select All", "a", cmd, "", StandardAction::selectAll}}},
    {"View",
     MenuRole::none,
     {{"Enter Full Screen", "f", cmd | platform::Modifier::control, "", StandardAction::toggleFullScreen}}},
    {"Window",
     MenuRole::windows,
     {{"Minimize", "m", cmd, "", StandardAction::minimize},
      {"Zoom", "", cmd, "", StandardAction::zoom},
      separator,
      {"Bring All to Front", "", cmd, "", StandardAction::arrangeInFront}}},
    {"Help",
     MenuRole::help,
     {{"Korrowan Help", "?", cmd, "menuHelp", StandardAction::none},
      separator,
      {"Check for Updates\u2026", "", cmd, "checkForUpdates", StandardAction::none},
      {"Check for Updates Automatically", "", cmd, "toggleAutoUpdates", StandardAction::none}}},
};

// The base class has made the delegate by the time this constructor launches it. The capture keeps
// the start line out of the test output. The journal is not cleared, so it still holds the calls
// of the launch.
struct LaunchedFixture : AppDelegateFixture {
    LaunchedFixture()
    {
        CaptureStdout();
        launch();
        GetCapturedStdout();
    }
    // A missing item throws, which fails the running test with the item's title instead of going
    // on with a null pointer.
    platform::MenuItem& item(const char* menu, const char* title)
    {
        auto* found = platform.fakeToolkit.menuItem(menu, title);
        if (!found) throw std::runtime_error(std::string("no item ") + title);
        return *found;
    }
    // Looks the item up anew on every call, so it reports the state after the latest change.
    bool autoChecked() { return item("Help", "Check for Updates Automatically").checked; }
};
} // namespace

TEST(AppDelegateMenu, MenuBarMatchesTheTables)
{
    LaunchedFixture f;
    const auto& menus = f.platform.fakeToolkit.menus;
    // The loop uses one index for both lists, so a difference in size has to stop the test here
    // before it reads past the end of the shorter one. The same holds for the rows of each menu
    // below.
    ASSERT_EQ(menus.size(), expectedMenus.size());
    for (std::size_t m = 0; m < menus.size(); ++m) {
        const auto& menu = menus[m];
        const auto& expected = expectedMenus[m];
        EXPECT_EQ(menu.title, expected.title);
        EXPECT_EQ(menu.role, expected.role) << menu.title;
        ASSERT_EQ(menu.items.size(), expected.rows.size()) << menu.title;
        for (std::size_t i = 0; i < menu.items.size(); ++i) {
            const auto& item = menu.items[i];
            const Row& row = expected.rows[i];
            SCOPED_TRACE(menu.title + " / " + row.title);
            EXPECT_EQ(item.separator, std::string(row.title) == "-");
            if (item.separator) continue;
            EXPECT_EQ(item.title, row.title);
            EXPECT_EQ(item.key, row.key);
            EXPECT_EQ(item.modifiers, row.modifiers);
            EXPECT_EQ(item.action, row.action);
            // For an item handled by the delegate this also shows that no standard action is
            // attached beside it.
            EXPECT_EQ(item.standard, row.standard);
            // The delegate's own actions can be performed; the toolkit does the standard ones.
            EXPECT_EQ(static_cast<bool>(item.perform), !std::string(row.action).empty());
        }
    }
    // Index 4 is Services: About, Settings, Check for Updates and a separator come before it. The
    // table has no column for an item's role, so it is checked here, along with a submenu the
    // shell leaves empty.
    const auto& services = menus[0].items[4];
    EXPECT_EQ(services.role, MenuRole::services);
    EXPECT_TRUE(services.submenu.empty());
}

TEST(AppDelegateMenu, GameItemsSendTheirCommands)
{
    const struct {
        const char* menu;
        const char* title;
        const char* command;
    } cases[] = {{"Korrowan", "Settings\u2026", "openSettings"},
                 {"Game", "New Game", "newGame"},
                 {"Game", "Open Episodes\u2026", "openEpisodes"},
                 {"Game", "Pause / Resume", "togglePause"},
                 {"Help", "Korrowan Help", "help"}};
    LaunchedFixture f;
    for (const auto& c : cases) {
        // The view collects scripts from one case to the next. Cleared here, the list must hold
        // exactly one entry after the click, so a command sent twice fails too.
        f.platform.fakeEngine.view->evaluated.clear();
        f.item(c.menu, c.title).perform();
        EXPECT_THAT(f.platform.fakeEngine.view->evaluated,
                    testing::ElementsAre(std::string("window.VeskGame && window.VeskGame.command(\"") + c.command +
                                         "\")"));
    }
}

TEST(AppDelegateMenu, AutomaticUpdatesItemFollowsTheSettingBothWays)
{
    LaunchedFixture f;
    // Nothing stored on a first run: the registered default checks the item.
    EXPECT_TRUE(f.autoChecked());
    f.item("Help", "Check for Updates Automatically").perform();
    EXPECT_FALSE(f.delegate->updater->automatic());
    EXPECT_FALSE(f.autoChecked());
    f.item("Help", "Check for Updates Automatically").perform();
    EXPECT_TRUE(f.delegate->updater->automatic());
    EXPECT_TRUE(f.autoChecked());
    // The journal reaches back to before the launch, so this exact list also shows that the launch
    // itself stored no value; the default is used without being written.
    EXPECT_EQ(f.journal().startingWith("preferences.set updates.auto"),
              (std::vector<std::string>{"preferences.set updates.auto false", "preferences.set updates.auto true"}));
}

TEST(AppDelegateMenu, StoredOffLeavesTheItemUncheckedAtLaunch)
{
    AppDelegateFixture f;
    // Stored after the delegate is made but before it launches, so the item's state has to come
    // from a value read no earlier than the launch.
    f.platform.fakeToolkit.fakePreferences.stored["updates.auto"] = false;
    CaptureStdout();
    f.launch();
    GetCapturedStdout();
    EXPECT_FALSE(f.platform.fakeToolkit.menuItem("Help", "Check for Updates Automatically")->checked);
}

TEST(AppDelegateMenu, AboutShowsNameCreditsAndTheBundleVersion)
{
    LaunchedFixture f;
    // Performed twice so that the two equal lines show the panel opening again on the second
    // request.
    f.item("Korrowan", "About Korrowan").perform();
    f.item("Korrowan", "About Korrowan").perform();
    // The test program is no bundle: no version file beside it.
    const std::string line = "toolkit.showAboutPanel Korrowan | " + AppDelegate::creditLine + " | (none)";
    EXPECT_EQ(f.journal().startingWith("toolkit.showAboutPanel"), (std::vector<std::string>{line, line}));
    // The expected line is built from creditLine itself and would match even if that were empty,
    // so its content is checked separately.
    EXPECT_FALSE(AppDelegate::creditLine.empty());
    EXPECT_EQ(AppDelegate::creditLine.find('\n'), std::string::npos);
}

TEST(AppDelegateMenu, ActionsDoNothingOnceTheDelegateIsGone)
{
    auto f = std::make_unique<LaunchedFixture>();
    // A copy of the menus, so the actions can still be called whatever becomes of the toolkit's
    // own list.
    auto menus = f->platform.fakeToolkit.menus;
    // Drops the fixture's reference while the platform double lives on. An action that owned the
    // delegate would keep it alive past this point, and its work, such as a command sent to the
    // view, would add to the journal.
    f->delegate.reset();
    // Counted after the reset, so calls made while the delegate is destroyed are not blamed on the
    // actions.
    const auto before = f->journal().lines.size();
    for (auto& menu : menus)
        for (auto& item : menu.items)
            if (item.perform) item.perform();
    EXPECT_EQ(f->journal().lines.size(), before);
}
