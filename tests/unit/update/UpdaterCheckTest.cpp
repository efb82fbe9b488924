/*
 * Drives an Updater through whole update checks against fakes and compares what the player sees,
 * what is stored and what is requested. A test builds an updater with make(), calls check(), then
 * uses answer() to deliver a feed response; until that happens the check is still running. Alerts,
 * preferences and journal lines are then read back from the fakes, which the fixture owns and
 * which outlive the updaters created in test bodies. Dialog answers have to be queued before
 * answer(), because the prompt opens while the response is being handled. The schedule tests
 * replace real waiting with the toolkit's advance().
 */
#include <gtest/gtest.h>

#include "main/update/UpdateRollback.h"
#include "main/update/Updater.h"
#include "tests/double/FakePlatform.h"
#include "tests/double/FakeUpdateServices.h"
#include "tests/double/ScopedEnvironment.h"
#include "tests/double/TempFolder.h"

namespace {
using platform::AlertStyle;
using platform::HttpResponse;

// Opening of the text expected for a failed check. The specific reason follows the blank line, so
// a 503 reads as this sentence, two newlines and "The server answered 503."
const std::string unreachable = "The update server can't be reached right now.\n\n";

HttpResponse ok(std::string body) { return HttpResponse{{200, {}, false}, std::move(body), false}; }
HttpResponse status(int code, std::string body = {}) { return HttpResponse{{code, {}, false}, std::move(body), false}; }
// A failed transfer has status 0 and a non-empty error, while ok() and status() leave the error
// empty. That separates a server that answered badly from one that didn't answer.
HttpResponse failed(std::string error) { return HttpResponse{{0, std::move(error), false}, {}, false}; }

// Declaration order matters here: services is built from platform.journal and temporary.path(),
// and the two references point into platform and services, so those members have to come first.
// GoogleTest creates a new fixture per test but not per table row, which is why the loops below
// clear state themselves.
class UpdaterCheck : public ::testing::Test {
protected:
    fake::FakePlatform platform;
    TempFolder temporary;
    fake::FakeUpdateServices services{platform.journal, temporary.path()};
    fake::FakePreferences& preferences = platform.fakeToolkit.fakePreferences;
    std::vector<platform::Alert>& alerts = services.fakeDialogs.alerts;
    ScopedEnvironment feed{"ZINDLE_UPDATE_FEED", "http://127.0.0.1:9/feed.json"};
    // With "1" in both of these variables a same-major update is accepted without a prompt, so the
    // fixture starts with neither set and the prompt tests see their dialogs.
    ScopedEnvironment debug{"VESK_DEBUG", nullptr};
    ScopedEnvironment autoAccept{"VESK_UPDATE_AUTOACCEPT", nullptr};

    // The updater gets a plain pointer to services and doesn't own it. The returned shared_ptr is
    // the sole owner the tests hold, so resetting it is how they make an updater disappear while a
    // request or timer is pending.
    std::shared_ptr<Updater> make(const std::string& version = "1.2.0")
    {
        return std::make_shared<Updater>(platform.fakeToolkit, "vesk", "Korrowan", version, &services);
    }

    // Answers the newest feed request and lets the answer reach the main thread.
    void answer(HttpResponse response)
    {
        services.fakeHttp.respond(std::move(response));
        services.fakeDispatch.drain();
    }

    std::size_t requests() const { return services.fakeHttp.gets.size(); }

    // Gives nullopt for a key that was not written, which differs from an empty string. std::get
    // throws if the value has another type, so use this for text settings and not for
    // "updates.auto", which holds a bool.
    std::optional<std::string> stored(const std::string& key) const
    {
        const auto found = preferences.stored.find(key);
        if (found == preferences.stored.end()) return std::nullopt;
        return std::get<std::string>(found->second);
    }
};

struct ExpectedAlert {
    std::string title;
    std::string text;
    AlertStyle style;
    // Order counts: the numbers queued in fakeDialogs.answers are zero-based positions in this
    // list. With "Install and Restart", "Skip This Version", "Later", answer 1 skips and answer 2
    // postpones.
    std::vector<std::string> buttons;
};

// Joins the text without escaping, so version must not contain quotes or backslashes and notes
// must already be a JSON array. feedJson("1.3.0") gives {"version":"1.3.0","url":"","notes":[]}.
std::string feedJson(const std::string& version, const std::string& notes = "[]")
{
    return R"({"version":")" + version + R"(","url":"","notes":)" + notes + "}";
}
} // namespace

TEST_F(UpdaterCheck, RequestsTheFeedWithoutCacheWithinFifteenSecondsAndCapsTheBody)
{
    // The request is left unanswered and the temporary updater is gone after this statement; the
    // journal line it leaves behind is enough. The cap of 1048576 bytes is 1 << 20, the same limit
    // the oversized body in the next test goes past.
    make("1.0.0")->check(false);
    EXPECT_TRUE(platform.journal.contains("http.get http://127.0.0.1:9/feed.json User-Agent=Zindle-vesk/1.0.0 (Linux) "
                                          "Accept=application/json timeout 15 max 1048576"));
}

TEST_F(UpdaterCheck, DecidesEachAnswer)
{
    const std::string newerMinor = "You have version 1.2.0. The update is free and takes a minute; the app restarts "
                                   "when it's done.\n\nWhat's new:\n\u2022 a\n\u2022 b";
    const struct {
        const char* name;
        std::string running;
        // A silent check hides failures and "newest version" messages but still offers updates. It
        // also adds "Skip This Version" to the same-major prompt, a button the major prompt has in
        // both modes.
        bool silent;
        HttpResponse response;
        // Both the stored skip before the check and the value expected after it, since the button
        // pressed is the last one. A skip of 1.3.0 silences a silent check for 1.3.0 but not for
        // 1.3.1, and a check the player asked for ignores it.
        std::optional<std::string> skip;
        std::optional<ExpectedAlert> alert;
        // Despite the key's name this is the feed's version text, not a time. It is saved exactly
        // as read once a version was found, even when it is older (1.9.9 for a running 2.0.0) or
        // has no digits. A failed transfer, a bad status or an unusable body leaves it unset.
        std::optional<std::string> lastCheck;
    } cases[] = {
        {"transfer failed", "1.2.0", false, failed("Could not connect to 127.0.0.1: Connection refused"), {},
         ExpectedAlert{"Check for Updates", unreachable + "Could not connect to 127.0.0.1: Connection refused",
                       AlertStyle::warning, {"OK"}},
         {}},
        {"transfer failed, silent", "1.2.0", true, failed("Socket I/O timed out"), {}, {}, {}},
        {"status 503 wins over a feed body", "1.2.0", false, status(503, feedJson("9.0.0")), {},
         ExpectedAlert{"Check for Updates", unreachable + "The server answered 503.", AlertStyle::warning, {"OK"}},
         {}},
        {"status 404, silent", "1.2.0", true, status(404), {}, {}, {}},
        {"status 199", "1.2.0", false, status(199, feedJson("9.0.0")), {},
         ExpectedAlert{"Check for Updates", unreachable + "The server answered 199.", AlertStyle::warning, {"OK"}},
         {}},
        {"HTML", "1.2.0", false, ok("<html><body>Not here</body></html>"), {},
         ExpectedAlert{"Check for Updates", unreachable + "The update information couldn't be read.",
                       AlertStyle::warning, {"OK"}},
         {}},
        {"empty body", "1.2.0", false, ok(""), {},
         ExpectedAlert{"Check for Updates", unreachable + "The update information couldn't be read.",
                       AlertStyle::warning, {"OK"}},
         {}},
        {"truncated", "1.2.0", false, ok(R"({"version":"1.3)"), {},
         ExpectedAlert{"Check for Updates", unreachable + "The update information couldn't be read.",
                       AlertStyle::warning, {"OK"}},
         {}},
        {"bare string is no document", "1.2.0", false, ok(R"("1.3.0")"), {},
         ExpectedAlert{"Check for Updates", unreachable + "The update information couldn't be read.",
                       AlertStyle::warning, {"OK"}},
         {}},
        {"body over 1 MiB", "1.2.0", false, ok(feedJson("1.3.0") + std::string(1 << 20, ' ')), {},
         ExpectedAlert{"Check for Updates", unreachable + "The update information couldn't be read.",
                       AlertStyle::warning, {"OK"}},
         {}},
        {"array is damaged", "1.2.0", false, ok("[" + feedJson("1.3.0") + "]"), {},
         ExpectedAlert{"Check for Updates", unreachable + "The update information is damaged.", AlertStyle::warning,
                       {"OK"}},
         {}},
        {"object without version, silent", "1.2.0", true, ok(R"({"url":"x"})"), {}, {}, {}},
        {"up to date", "1.0.0", false, ok(feedJson("1.0.0")), {},
         ExpectedAlert{"Check for Updates", "Korrowan 1.0.0 is the newest version.", AlertStyle::informational,
                       {"OK"}},
         "1.0.0"},
        {"up to date, silent", "1.0.0", true, ok(feedJson("1.0.0")), {}, {}, "1.0.0"},
        {"older feed", "2.0.0", false, ok(feedJson("1.9.9")), {},
         ExpectedAlert{"Check for Updates", "Korrowan 2.0.0 is the newest version.", AlertStyle::informational,
                       {"OK"}},
         "1.9.9"},
        {"fourth component ignored", "1.0.0", true, ok(feedJson("1.0.0.1")), {}, {}, "1.0.0.1"},
        {"twenty digits read as 0", "1.0.0", true, ok(feedJson("99999999999999999999")), {}, {},
         "99999999999999999999"},
        {"letters only", "1.0.0", true, ok(feedJson("abc")), {}, {}, "abc"},
        {"newer minor", "1.2.0", false, ok(feedJson("1.3.0", R"(["a","b"])")), {},
         ExpectedAlert{"Korrowan 1.3.0 is available.", newerMinor, AlertStyle::warning,
                       {"Install and Restart", "Later"}},
         "1.3.0"},
        {"newer minor, silent", "1.2.0", true, ok(feedJson("1.3.0", R"(["a","b"])")), {},
         ExpectedAlert{"Korrowan 1.3.0 is available.", newerMinor, AlertStyle::warning,
                       {"Install and Restart", "Skip This Version", "Later"}},
         "1.3.0"},
        {"skipped version, silent", "1.2.0", true, ok(feedJson("1.3.0")), "1.3.0", {}, "1.3.0"},
        {"skip of another version", "1.2.0", true, ok(feedJson("1.3.1")), "1.3.0",
         ExpectedAlert{"Korrowan 1.3.1 is available.",
                       "You have version 1.2.0. The update is free and takes a minute; the app restarts when it's "
                       "done.",
                       AlertStyle::warning,
                       {"Install and Restart", "Skip This Version", "Later"}},
         "1.3.1"},
        {"skip ignored when asked", "1.2.0", false, ok(feedJson("1.3.0")), "1.3.0",
         ExpectedAlert{"Korrowan 1.3.0 is available.",
                       "You have version 1.2.0. The update is free and takes a minute; the app restarts when it's "
                       "done.",
                       AlertStyle::warning,
                       {"Install and Restart", "Later"}},
         "1.3.0"},
        {"newer major", "1.9.3", false, ok(feedJson("2.0.0")), {},
         ExpectedAlert{"Korrowan 2.0.0 is out.",
                       "You have version 1.9.3. A new major version is a separate purchase, and owners upgrade for "
                       "50% of the price.",
                       AlertStyle::warning,
                       {"See What's New", "Skip This Version", "Later"}},
         "2.0.0"},
        {"newer major, silent", "1.9.3", true, ok(feedJson("2.0.0", R"(["x"])")), {},
         ExpectedAlert{"Korrowan 2.0.0 is out.",
                       "You have version 1.9.3. A new major version is a separate purchase, and owners upgrade for "
                       "50% of the price.\n\nWhat's new:\n\u2022 x",
                       AlertStyle::warning,
                       {"See What's New", "Skip This Version", "Later"}},
         "2.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A skip or lastCheck left by the previous row would change this row's decision or hide a
        // missing write.
        preferences.stored.clear();
        if (c.skip) preferences.stored["updates.skip"] = *c.skip;
        alerts.clear();
        // "Later" or "OK": the answer that changes nothing.
        services.fakeDialogs.answers = {c.alert ? static_cast<int>(c.alert->buttons.size()) - 1 : 0};
        const auto updater = make(c.running);
        updater->check(c.silent);
        // The flag spans the time from the request to the handled answer. If it stayed set after a
        // failure, later checks would be dropped.
        EXPECT_TRUE(updater->checking);
        answer(c.response);
        EXPECT_FALSE(updater->checking);

        // An ASSERT leaves the whole test function, so a wrong count ends the remaining rows too;
        // it has to come before alerts[0] is read.
        ASSERT_EQ(alerts.size(), c.alert ? 1u : 0u);
        if (c.alert) {
            EXPECT_EQ(alerts[0].title, c.alert->title);
            EXPECT_EQ(alerts[0].text, c.alert->text);
            EXPECT_EQ(alerts[0].style, c.alert->style);
            EXPECT_EQ(alerts[0].buttons, c.alert->buttons);
        }
        EXPECT_EQ(stored("updates.lastCheck"), c.lastCheck);
        EXPECT_EQ(stored("updates.skip"), c.skip);
        // Checking for updates must not create the automatic setting as a side effect. Its
        // presence is counted because stored() would throw on a bool.
        EXPECT_EQ(preferences.stored.count("updates.auto"), 0u);
    }
}

TEST_F(UpdaterCheck, PromptButtons)
{
    const std::string product = VESK_PRODUCT_URL;
    const struct {
        const char* name;
        std::string running;
        bool silent;
        std::string feedVersion;
        // What an index means depends on the prompt: 1 is "Skip This Version" in a silent or major
        // prompt, but "Later" when the player asked for a same-major check, because that prompt
        // has two buttons.
        int pressed;
        std::optional<std::string> skip;
        std::vector<std::string> opened;
    } cases[] = {
        {"See What's New", "1.9.3", false, "2.0.0", 0, {}, {product}},
        {"major: Skip This Version", "1.9.3", false, "2.0.0", 1, "2.0.0", {}},
        {"major: Later", "1.9.3", true, "2.0.0", 2, {}, {}},
        {"update: Skip This Version", "1.2.0", true, "1.3.0", 1, "1.3.0", {}},
        {"update: Later, silent", "1.2.0", true, "1.3.0", 2, {}, {}},
        {"update: Later", "1.2.0", false, "1.3.0", 1, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The opened addresses are collected from the journal, so a line left by the first row
        // would count as a page opened by the second.
        platform.journal.lines.clear();
        preferences.stored.clear();
        services.fakeDialogs.answers = {c.pressed};
        const auto updater = make(c.running);
        updater->check(c.silent);
        answer(ok(feedJson(c.feedVersion)));
        EXPECT_EQ(stored("updates.skip"), c.skip);
        std::vector<std::string> opened;
        // The prefix "toolkit.openURL " is 16 characters long, so substr(16) leaves the bare
        // address.
        for (const auto& line : platform.journal.startingWith("toolkit.openURL "))
            opened.push_back(line.substr(16));
        EXPECT_EQ(opened, c.opened);
        EXPECT_TRUE(services.fakeHttp.downloads.empty());
    }
}

TEST_F(UpdaterCheck, InstallAndRestartHandsTheFeedToTheInstaller)
{
    // This test binary is not inside an application bundle, so the installer
    // sends the player to the feed's own download instead of downloading.
    services.fakeDialogs.answers = {0, 0};
    // Of the two queued answers, the first presses "Install and Restart" and the second closes the
    // installer's own alert. The space in the feed's url has to come out as %20 in the opened
    // address.
    const auto updater = make("1.2.0");
    updater->check(false);
    answer(ok(R"({"version":"1.3.0","url":"https://dl.example/k 1.3.0.tar.gz"})"));
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].title, "Korrowan 1.3.0 is available.");
    EXPECT_EQ(alerts[1].title, "Update");
    EXPECT_EQ(platform.journal.startingWith("toolkit.openURL "),
              std::vector<std::string>{"toolkit.openURL https://dl.example/k%201.3.0.tar.gz"});
}

TEST_F(UpdaterCheck, TestPathAcceptsSameMajorOnlyWhenBothVariablesAreOne)
{
    const std::string feedWithUrl = R"({"version":"1.3.0","url":"https://dl.example/k.tar.gz"})";
    // Auto-accept needs exactly "1" in both variables, so "true" still prompts. It doesn't
    // override the other rules: a silent check respects a skip of 1.3.0 and shows nothing, and
    // 2.0.0 still brings up the purchase prompt.
    const struct {
        const char* debug;
        const char* accept;
        bool silent;
        std::string feed;
        std::optional<std::string> skip;
        bool accepted;
        std::string firstTitle;
    } cases[] = {
        {"1", "1", false, feedWithUrl, {}, true, "Update"},
        {"1", "1", true, feedWithUrl, {}, true, "Update"},
        {"1", "1", true, feedWithUrl, "1.3.0", false, ""},
        {"1", "1", false, feedJson("2.0.0"), {}, false, "Korrowan 2.0.0 is out."},
        {"1", "true", false, feedWithUrl, {}, false, "Korrowan 1.3.0 is available."},
        {nullptr, "1", false, feedWithUrl, {}, false, "Korrowan 1.3.0 is available."},
        {"1", nullptr, true, feedWithUrl, {}, false, "Korrowan 1.3.0 is available."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.debug ? c.debug : "-") + " " + (c.accept ? c.accept : "-") + " " + c.feed);
        // These shadow the fixture's settings for one row and end with the loop body, so a value
        // can't leak into the next row.
        ScopedEnvironment debugFlag("VESK_DEBUG", c.debug);
        ScopedEnvironment acceptFlag("VESK_UPDATE_AUTOACCEPT", c.accept);
        preferences.stored.clear();
        if (c.skip) preferences.stored["updates.skip"] = *c.skip;
        alerts.clear();
        const auto updater = make("1.2.0");
        updater->check(c.silent);
        // Capturing starts after check() because the decision is made when the answer is handled.
        // The whole output is compared, so any other print during that step would fail the row.
        testing::internal::CaptureStdout();
        answer(ok(c.feed));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.accepted ? "[native] update 1.3.0 auto-accepted (test)\n" : "");
        if (c.firstTitle.empty()) {
            EXPECT_TRUE(alerts.empty());
        } else {
            ASSERT_FALSE(alerts.empty());
            // "Update" is the installer's own alert: it was reached without a prompt.
            EXPECT_EQ(alerts[0].title, c.firstTitle);
        }
    }
}

TEST_F(UpdaterCheck, OneCheckAtATime)
{
    auto updater = make("1.0.0");
    updater->check(true);
    updater->check(false);
    EXPECT_EQ(requests(), 1u);
    answer(ok(feedJson("1.0.0")));
    // The dropped non-silent request shows nothing; the silent one found nothing new.
    EXPECT_TRUE(alerts.empty());

    // The first answer has released the updater, so a new request goes out; the failure that
    // follows shows an alert because this check is not silent.
    updater->check(false);
    EXPECT_EQ(requests(), 2u);
    answer(failed("Socket I/O timed out"));
    ASSERT_EQ(alerts.size(), 1u);

    // An answer that arrives after the updater is gone does nothing.
    updater->check(false);
    updater.reset();
    // The feed offers 9.0.0, yet the alert count stays at 1 and lastCheck keeps the 1.0.0 from the
    // first answer, which shows the late response was not processed.
    answer(ok(feedJson("9.0.0")));
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(stored("updates.lastCheck"), "1.0.0");
}

TEST_F(UpdaterCheck, ScheduleWhileAutomatic)
{
    auto& toolkit = platform.fakeToolkit;
    auto updater = make("1.0.0");
    updater->start();
    // The first check is due 8 seconds after start(): nothing at 7.9, one request at 8.0.
    toolkit.advance(7.9);
    EXPECT_EQ(requests(), 0u);
    toolkit.advance(0.1);
    ASSERT_EQ(requests(), 1u);
    // The answer is needed for the schedule to go on, since a check still in progress would
    // swallow the next one.
    answer(ok(feedJson("1.0.0")));
    // The daily timer counts from start(), not from the first check. 8 + (86400 - 8 - 0.1) is
    // 86399.9 seconds, just short of a day, and the next 0.1 brings the second request.
    toolkit.advance(86400 - 8 - 0.1);
    EXPECT_EQ(requests(), 1u);
    toolkit.advance(0.1);
    EXPECT_EQ(requests(), 2u);
    answer(ok(feedJson("1.0.0")));
    toolkit.advance(86400);
    EXPECT_EQ(requests(), 3u);
    answer(ok(feedJson("1.0.0")));
    EXPECT_TRUE(alerts.empty());

    // Off: the daily timer stops; on again: the next check is a day later, none at once.
    updater->setAutomatic(false);
    toolkit.advance(3 * 86400);
    EXPECT_EQ(requests(), 3u);
    updater->setAutomatic(true);
    // The new day counts from switching back on: nothing at 86399 seconds, the fourth request at
    // 86400.
    toolkit.advance(86400 - 1);
    EXPECT_EQ(requests(), 3u);
    toolkit.advance(1);
    EXPECT_EQ(requests(), 4u);
}

TEST_F(UpdaterCheck, ScheduleWhenOff)
{
    auto& toolkit = platform.fakeToolkit;
    preferences.stored["updates.auto"] = false;
    auto updater = make("1.0.0");
    updater->start();
    // Two days cover both the 8-second first check and the daily one, so zero requests rules out
    // both.
    toolkit.advance(2 * 86400);
    EXPECT_EQ(requests(), 0u);

    // Switched off after start: the pending first check sees it and does nothing.
    preferences.stored.clear();
    // With the stored setting cleared the updater is automatic again, so this start() does leave a
    // first check pending.
    auto second = make("1.0.0");
    second->start();
    second->setAutomatic(false);
    toolkit.advance(2 * 86400);
    EXPECT_EQ(requests(), 0u);

    // A timer that outlives its updater does nothing.
    preferences.stored.clear();
    auto third = make("1.0.0");
    third->start();
    third.reset();
    toolkit.advance(2 * 86400);
    EXPECT_EQ(requests(), 0u);
}

TEST(UpdaterNotes, AtMostEight)
{
    UpdateFeed feed;
    EXPECT_EQ(Updater::notesText(feed), "");
    // Twelve notes go in and n1 to n8 come out; n9 to n12 are dropped with no sign that more
    // existed. An empty list gives an empty string, without the heading.
    for (int i = 1; i <= 12; ++i) feed.notes.push_back("n" + std::to_string(i));
    EXPECT_EQ(Updater::notesText(feed),
              "\n\nWhat's new:\n\u2022 n1\n\u2022 n2\n\u2022 n3\n\u2022 n4\n\u2022 n5\n\u2022 n6\n\u2022 n7\n\u2022 n8");
}

TEST_F(UpdaterCheck, ARolledBackVersionIsLoggedOnceAndOfferedOnlyWhenAsked)
{
    const std::string bundle = temporary.path() + "/Korrowan.app";
    // The note holds the reason on its first line and the version on its second; the log message
    // puts the version first.
    TempFolder::put(UpdateRollback::notePath(bundle), "it was not ready within 60 s\n1.3.0\n");
    // An older skip is in place to show that the rolled-back version replaces it. The std::string
    // is spelled out because a bare literal could be converted to the bool the setting can also
    // hold.
    preferences.stored["updates.skip"] = std::string("1.2.5");
    const auto updater = make("1.2.0");
    testing::internal::CaptureStderr();
    updater->takeRollbackNote(bundle);
    updater->takeRollbackNote(bundle); // the note is read once
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[native] update 1.3.0 rolled back: it was not ready within 60 s\n");
    EXPECT_EQ(stored("updates.skip"), "1.3.0");

    // The rollback works through the ordinary skip: the feed still offers 1.3.0, which now equals
    // updates.skip, so a silent check stays quiet while the requested one below prompts.
    updater->check(true);
    answer(ok(feedJson("1.3.0")));
    EXPECT_TRUE(alerts.empty());
    services.fakeDialogs.answers = {1}; // "Later"
    updater->check(false);
    answer(ok(feedJson("1.3.0")));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Korrowan 1.3.0 is available.");
}

namespace {

TEST_F(UpdaterCheck, AFeedThatIsNotHttpOrHttpsIsRefusedBeforeAnyRequest)
{
    ScopedEnvironment local{"ZINDLE_UPDATE_FEED", "file:///tmp/vesk.json"};
    const auto updater = make();
    updater->check(false);
    EXPECT_EQ(requests(), 0u);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, unreachable + "The URL is not valid: file:///tmp/vesk.json");
    // The refusal happens inside check() with no answer to wait for, so the flag must already be
    // down or the next check would be dropped.
    EXPECT_FALSE(updater->checking);
    updater->check(true); // a silent check shows nothing
    EXPECT_EQ(requests(), 0u);
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(UpdaterCheck, AQuitClosesThePromptAsLaterAndNoAlertOpensAfterIt)
{
    const auto updater = make();
    updater->check(false);
    // The request is still pending at this point, so its answer reaches an updater that is already
    // quitting.
    updater->quit();
    EXPECT_TRUE(platform.journal.contains("alerts.end"));
    // The answer arrives during the quit's flush: nothing may hold it or start an install.
    answer(ok(feedJson("1.3.0")));
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(platform.journal.contains("alert refused (quitting) Korrowan 1.3.0 is available."));
    EXPECT_TRUE(services.fakeHttp.downloads.empty());
    // The refused prompt counts as "Later", not as "Skip This Version", so 1.3.0 can be offered
    // again by a later check.
    EXPECT_EQ(stored("updates.skip"), std::nullopt);
}

} // namespace
