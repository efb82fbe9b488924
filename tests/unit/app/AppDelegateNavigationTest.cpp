/*
 * Plays the web engine's part: the tests call the web view's delegate directly with navigations,
 * finished or failed loads and ended web processes, then check the shell's answer. Most launch
 * first and clear the journal, so that what it holds comes from the event under test. The later
 * tests follow the count of web process deaths before the first finished load, which decides
 * between a reload and giving up. There, fake update services catch the alert, and advancing the
 * fake toolkit's clock runs the work put off until the callback has returned. The last test covers
 * the text that tells the player where the log is.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "main/app/LogLocation.h"
#include "tests/double/FakeUpdateServices.h"
#include "tests/unit/app/AppDelegateFixture.h"

using platform::NavigationAction;
using platform::NavigationPolicy;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// Launches quietly and forgets what the launch asked of the platform.
void launchQuietly(AppDelegateFixture& f)
{
    CaptureStdout();
    f.launch();
    GetCapturedStdout();
    f.journal().lines.clear();
}

// The view holds its delegate weakly, and the shared pointer taken here ends with the function.
// The reference returned is good only while another owner keeps the object alive.
platform::WebViewDelegate& viewDelegate(AppDelegateFixture& f)
{
    auto delegate = f.platform.fakeEngine.view->delegate.lock();
    EXPECT_TRUE(delegate) << "the web view has no delegate";
    return *delegate;
}

NavigationAction action(std::optional<std::string> url, std::optional<std::string> scheme, bool clicked)
{
    return NavigationAction{std::move(url), std::move(scheme), clicked};
}

} // namespace

TEST(Navigation, OnlyTheGameAndInPageSchemesLoadAndOnlyClickedHttpsLinksOpenTheBrowser)
{
    // The policy and the browser are separate results: an https link is cancelled in the view
    // either way, and the click decides whether it goes to the browser, as the news and redirect
    // rows show. A missing scheme passes when the URL is missing too, as in the first row, but not
    // beside a URL, as in the last.
    const struct {
        NavigationAction action;
        NavigationPolicy policy;
        bool opensBrowser;
    } cases[] = {
        {action(std::nullopt, std::nullopt, false), NavigationPolicy::allow, false},
        {action("vesk://game/index.html", "vesk", false), NavigationPolicy::allow, false},
        {action("vesk://game/src/main.js", "vesk", true), NavigationPolicy::allow, false},
        {action("about:blank", "about", false), NavigationPolicy::allow, false},
        {action("blob:vesk://game/1b2c", "blob", false), NavigationPolicy::allow, false},
        {action("data:text/html,<p>x</p>", "data", false), NavigationPolicy::allow, false},
        {action("https://zindle.example/news", "https", true), NavigationPolicy::cancel, true},
        {action("https://zindle.example/redirect", "https", false), NavigationPolicy::cancel, false},
        {action("http://zindle.example/", "http", true), NavigationPolicy::cancel, false},
        {action("mailto:a@zindle.example", "mailto", true), NavigationPolicy::cancel, false},
        {action("file:///etc/passwd", "file", true), NavigationPolicy::cancel, false},
        // Exact comparison: a scheme the engine reports in another case is not the same scheme.
        {action("VESK://game/index.html", "VESK", false), NavigationPolicy::cancel, false},
        {action("HTTPS://zindle.example/", "HTTPS", true), NavigationPolicy::cancel, false},
        {action("vesk-evil://game/", "vesk-evil", false), NavigationPolicy::cancel, false},
        {action("no scheme at all", std::nullopt, true), NavigationPolicy::cancel, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action.url.value_or("(no URL)"));
        // Debug mode is on so that the check for silence below covers the mode that would be
        // expected to say more. A new fixture for each row keeps the journal to that row's calls.
        AppDelegateFixture f("1");
        launchQuietly(f);
        CaptureStdout();
        CaptureStderr();
        EXPECT_EQ(viewDelegate(f).decidePolicy(c.action), c.policy);
        // Blocked navigations are silent, even in debug mode.
        EXPECT_EQ(GetCapturedStdout() + GetCapturedStderr(), "");
        // Only the browser calls are picked out here, since this table says nothing about other
        // calls.
        const auto opened = f.journal().startingWith("toolkit.openURL");
        if (c.opensBrowser) EXPECT_EQ(opened, std::vector<std::string>{"toolkit.openURL " + *c.action.url});
        else EXPECT_TRUE(opened.empty());
    }
}

TEST(Navigation, NewWindowRequestsSendOnlyHttpsToTheBrowser)
{
    // Here the click makes no difference, unlike in decidePolicy: the first two rows differ only
    // in that and both open the browser. The scheme alone decides, and http is still refused.
    const struct {
        NavigationAction action;
        bool opensBrowser;
    } cases[] = {
        {action("https://zindle.example/", "https", false), true},
        {action("https://zindle.example/", "https", true), true},
        {action("http://zindle.example/", "http", true), false},
        {action("vesk://game/index.html", "vesk", true), false},
        {action(std::nullopt, std::nullopt, true), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action.url.value_or("(no URL)"));
        AppDelegateFixture f;
        launchQuietly(f);
        viewDelegate(f).newWindowRequested(c.action);
        // The URL is read only in rows that open the browser; the last row has none to read.
        const std::vector<std::string> expected =
            c.opensBrowser ? std::vector<std::string>{"toolkit.openURL " + *c.action.url} : std::vector<std::string>{};
        // Nothing else: no view, no load, no window.
        EXPECT_EQ(f.journal().lines, expected);
    }
}

TEST(Navigation, FinishedLoadFocusesThePageAndPausesAHiddenGame)
{
    for (const bool visible : {true, false}) {
        AppDelegateFixture f;
        launchQuietly(f);
        // Set by hand in place of hiding the window. The fixture starts with a visible game, so
        // the false round is the one that needs it.
        f.delegate->gameVisible = visible;
        viewDelegate(f).didFinishNavigation();
        // Focus comes first and the pause second; a visible game gets no command at all.
        std::vector<std::string> expected{"window.makeFirstResponder"};
        if (!visible) expected.push_back("view.evaluate window.VeskGame && window.VeskGame.command(\"pause\")");
        EXPECT_EQ(f.journal().lines, expected);
    }
}

TEST(Navigation, FailedLoadsAreLoggedAndNotRetried)
{
    AppDelegateFixture f;
    launchQuietly(f);
    CaptureStdout();
    CaptureStderr();
    // The flag picks the wording: true gives "loading failed", false gives "navigation failed".
    viewDelegate(f).didFailNavigation("Could not connect: Connection refused", true);
    viewDelegate(f).didFailNavigation("Load request cancelled", false);
    EXPECT_EQ(GetCapturedStderr(), "[native] loading failed: Could not connect: Connection refused\n"
                                   "[native] navigation failed: Load request cancelled\n");
    EXPECT_EQ(GetCapturedStdout(), "");
    // An empty journal is the proof that nothing was retried, as a new attempt would have left a
    // view.load line.
    EXPECT_TRUE(f.journal().lines.empty());
}

TEST(Navigation, EndedContentProcessReloadsWithTheNewestSaveEveryTime)
{
    AppDelegateFixture f;
    launchQuietly(f);
    // A game that was running: its page had loaded.
    viewDelegate(f).didFinishNavigation();
    auto& content = f.platform.fakeEngine.view->fakeContent();
    // The updater's schedule is armed at launch; reloads add nothing to it.
    const std::size_t timersAtLaunch = f.platform.fakeToolkit.pendingTimers();
    // The page is not reported as loaded again between rounds, so this also shows that one
    // finished load is enough for all the reloads that follow.
    for (int round = 1; round <= 3; ++round) {
        const std::string save = "{\"round\":" + std::to_string(round) + "}";
        // post drains the background work, so the save is complete before the process ends. The
        // text differs in each round, {"round":1} and then {"round":2}, so a reload that embedded
        // an older save would be noticed.
        f.post(message({{"cmd", "save"}, {"json", save}}));
        f.journal().lines.clear();
        CaptureStderr();
        viewDelegate(f).webContentProcessDidTerminate();
        EXPECT_EQ(GetCapturedStderr(), "[native] web content process ended; reloading\n");
        EXPECT_EQ(f.journal().lines,
                  (std::vector<std::string>{"content.removeAllUserScripts", "content.addUserScript start main",
                                            "content.addUserScript end main", "content.addUserScript start all",
                                            "content.addUserScript start all", "content.addUserScript start all",
                                            "view.load vesk://game/index.html 60"}));
        // The same view and configuration, with the newest save embedded and nothing piling up.
        ASSERT_EQ(content.scripts.size(), 5u);
        EXPECT_NE(content.scripts[0].source.find(AppDelegate::jsString(save)), std::string::npos);
        EXPECT_EQ(f.platform.fakeToolkit.pendingTimers(), timersAtLaunch);
    }
}

namespace {

// Ends the web process `times` times; what went to standard error.
std::string endWebProcess(AppDelegateFixture& f, int times)
{
    CaptureStderr();
    for (int i = 0; i < times; ++i) viewDelegate(f).webContentProcessDidTerminate();
    return GetCapturedStderr();
}

// Counts the loads since the journal was last cleared. The space after the name keeps out calls
// whose names merely begin the same way.
long loads(AppDelegateFixture& f)
{
    const auto& lines = f.journal().lines;
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.starts_with("view.load "); });
}

} // namespace

TEST(Navigation, AWebProcessThatDiesThreeTimesBeforeTheFirstLoadIsReportedNotReloaded)
{
    AppDelegateFixture f;
    fake::FakeUpdateServices services{f.platform.journal, f.folder.makeFolder("tmp")};
    // The delegate gets the address of a local object, so services must stay in scope for as long
    // as the calls below may show an alert.
    f.delegate->updateServices = &services;
    launchQuietly(f);

    // Deaths are counted across calls: these two are within the limit and each causes a reload,
    // and the single one further down is the third.
    EXPECT_EQ(endWebProcess(f, 2), "[native] web content process ended; reloading\n"
                                   "[native] web content process ended; reloading\n");
    EXPECT_EQ(loads(f), 2);
    f.journal().lines.clear();

    EXPECT_EQ(endWebProcess(f, 1), "[native] web content process ended 3 times before the game loaded; not reloading\n");
    EXPECT_EQ(loads(f), 0);
    // Said after the engine's callback has returned, then the shell ends.
    EXPECT_TRUE(services.fakeDialogs.alerts.empty());
    EXPECT_FALSE(f.platform.fakeToolkit.exitStatus);
    // Moving the clock by nothing runs what is already due. That is enough here, so the alert was
    // scheduled without a delay, and the exit follows in the same step.
    f.platform.fakeToolkit.advance(0);
    ASSERT_EQ(services.fakeDialogs.alerts.size(), 1u);
    const auto& alert = services.fakeDialogs.alerts[0];
    EXPECT_EQ(alert.style, platform::AlertStyle::warning);
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"Quit"});
    EXPECT_NE(alert.text.find("web content process ended"), std::string::npos) << alert.text;
    // Where the log is: this test's standard error.
    EXPECT_NE(alert.text.find("What the engine reported is in "), std::string::npos) << alert.text;
    EXPECT_EQ(f.platform.fakeToolkit.exitStatus, 1);

    // A death the engine reports while the alert waits changes nothing.
    f.journal().lines.clear();
    // A fourth death is neither logged nor answered with a reload, so giving up is final.
    EXPECT_EQ(endWebProcess(f, 1), "");
    EXPECT_EQ(loads(f), 0);
}

TEST(Navigation, OnceTheGameHasLoadedEveryDeathReloads)
{
    AppDelegateFixture f;
    fake::FakeUpdateServices services{f.platform.journal, f.folder.makeFolder("tmp")};
    f.delegate->updateServices = &services;
    launchQuietly(f);
    // Two deaths at start, then the page loads: from then on there is no limit.
    endWebProcess(f, 2);
    viewDelegate(f).didFinishNavigation();
    f.journal().lines.clear();
    // With the two before the load this makes seven deaths, well past the three that would have
    // ended the shell. Each of these five still gets its reload.
    endWebProcess(f, 5);
    EXPECT_EQ(loads(f), 5);
    // Runs anything that was put off. Without this step an alert still waiting in the schedule
    // would go unseen, and the empty list would prove little.
    f.platform.fakeToolkit.advance(0);
    EXPECT_TRUE(services.fakeDialogs.alerts.empty());
    EXPECT_FALSE(f.platform.fakeToolkit.exitStatus);
}

TEST(Navigation, ASmokeRunWhoseWebProcessKeepsDyingFailsAtOnce)
{
    AppDelegateFixture f(nullptr, "1");
    fake::FakeUpdateServices services{f.platform.journal, f.folder.makeFolder("tmp")};
    f.delegate->updateServices = &services;
    // No page load is reported after the launch, so the three deaths that follow all count towards
    // the limit.
    launchQuietly(f);
    endWebProcess(f, 3);
    // The clock is not advanced: in smoke mode the exit status is set within the callback itself,
    // without an alert that someone would have to close.
    EXPECT_EQ(f.platform.fakeToolkit.exitStatus, 1);
    EXPECT_TRUE(services.fakeDialogs.alerts.empty());
}

TEST(LogLocation, NamesWhereTheErrorOutputGoes)
{
    // The flag is true in the journal row only. A path to an ordinary file is given back
    // unchanged, while a pipe, like an empty name, offers no path to open and gets the general
    // wording.
    EXPECT_EQ(LogLocation::describe("socket:[4711]", true), "the system journal (journalctl --user)");
    EXPECT_EQ(LogLocation::describe("/dev/pts/3", false), "the terminal Korrowan was started from");
    EXPECT_EQ(LogLocation::describe("/home/ann/.xsession-errors", false), "/home/ann/.xsession-errors");
    // Checks only that the path is mentioned, which leaves the rest of the sentence free to
    // change.
    EXPECT_NE(LogLocation::describe("/dev/null", false).find("/dev/null"), std::string::npos);
    EXPECT_EQ(LogLocation::describe("pipe:[99]", false), "the error output of the program that started Korrowan");
    EXPECT_EQ(LogLocation::describe("", false), "the error output of the program that started Korrowan");
}
