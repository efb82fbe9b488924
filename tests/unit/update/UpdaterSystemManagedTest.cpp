/*
 * Checks what the updater does in a bundle that a package manager owns, and in one that the user
 * may not replace. The fixture drives an Updater through fakes: check() asks for the feed,
 * answer() supplies the reply and runs the queued work, and the test then compares alerts, stored
 * preferences, downloads and folder contents. The tests put the bundle into its state first and
 * call make() afterwards. The BundleAccess tests need root instead, because they give real folders
 * to another user and put the question from a child process without root's rights.
 */
#include <gtest/gtest.h>

#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "main/update/BundleAccess.h"
#include "main/update/UpdateInstaller.h"
#include "main/update/Updater.h"
#include "tests/double/FakePlatform.h"
#include "tests/double/FakeUpdateServices.h"
#include "tests/double/ScopedEnvironment.h"
#include "tests/double/TempFolder.h"
#include "tests/unit/update/UpdateFixtures.h"

namespace {
using platform::AlertStyle;
using platform::HttpResponse;
using updatefixtures::treeSnapshot;

// Wraps a feed body as a reply with status 200, so that the cases differ in their JSON alone.
HttpResponse ok(std::string body) { return HttpResponse{{200, {}, false}, std::move(body), false}; }

// The whole text of the alert when there are no notes to show; withNotes below appends the notes
// to it.
const std::string packaged = "You have version 1.2.0. The system's package manager installed this copy and installs "
                             "the new version too.";
// One minor version above the 1.2.0 that make() passes in. Its single note "a" comes back as the
// bullet line at the end of withNotes.
const std::string offer = R"({"version":"1.3.0","url":"https://dl.example/k.tar.gz","size":10,"notes":["a"]})";

// A bundle in a folder of its own, as a package or the player would install it.
class PackagedUpdater : public ::testing::Test {
protected:
    fake::FakePlatform platform;
    TempFolder temporary, apps;
    // Declared after platform and temporary because its initializer uses both; members are built
    // in the order of declaration.
    fake::FakeUpdateServices services{platform.journal, temporary.path()};
    fake::FakePreferences& preferences = platform.fakeToolkit.fakePreferences;
    std::vector<platform::Alert>& alerts = services.fakeDialogs.alerts;
    // These three variables steer the updater, so the fixture fixes them for each test and the
    // result doesn't depend on the shell that runs it.
    ScopedEnvironment feed{"ZINDLE_UPDATE_FEED", "http://127.0.0.1:9/feed.json"};
    ScopedEnvironment debug{"VESK_DEBUG", nullptr};
    ScopedEnvironment autoAccept{"VESK_UPDATE_AUTOACCEPT", nullptr};
    std::string bundle = apps.makeFolder("Korrowan.app");

    // The text in the marker doesn't matter for detection: a case below writes an empty file and
    // expects the same effect.
    void markSystemManaged() const { TempFolder::put(bundle + "/" + BundleAccess::systemManagedMarker, "dpkg\n"); }

    // The bundle path is the last argument. Tests call this again after changing the marker or the
    // preferences, rather than reusing an updater made under the old state.
    std::shared_ptr<Updater> make()
    {
        return std::make_shared<Updater>(platform.fakeToolkit, "vesk", "Korrowan", "1.2.0", &services, bundle);
    }

    // Handing over the reply is not enough: what it sets off runs on the fake dispatcher, and
    // drain() carries that out before the test looks at the alerts.
    void answer(HttpResponse response)
    {
        services.fakeHttp.respond(std::move(response));
        services.fakeDispatch.drain();
    }
};
} // namespace

TEST_F(PackagedUpdater, AutomaticChecksStayOffUntilThePlayerTurnsThemOn)
{
    const struct {
        const char* name;
        // Receives the path of a bundle that has just been recreated empty.
        std::function<void(const std::string&)> prepare;
        bool automatic;
    } cases[] = {
        {"no marker", [](const std::string&) {}, true},
        {"marker", [](const std::string& b) { TempFolder::put(b + "/system-managed", ""); }, false},
        {"a folder of that name is no marker",
         [](const std::string& b) { std::filesystem::create_directory(b + "/system-managed"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from an empty folder, or the marker file of the second case would still lie where
        // the third wants to create a folder.
        std::filesystem::remove_all(bundle);
        std::filesystem::create_directory(bundle);
        c.prepare(bundle);
        // With no stored choice, automatic() has to fall back to its default, and that default is
        // what the marker changes.
        preferences.stored.clear();
        const auto updater = make();
        EXPECT_EQ(updater->automatic(), c.automatic);
        EXPECT_EQ(updater->systemManaged, !c.automatic);
        // The fake keeps its list of requests across the cases, so only growth from this point
        // tells whether this updater asked.
        const std::size_t before = services.fakeHttp.gets.size();
        updater->start();
        // Two days in seconds, 172800, leave room for a daily check to come due. Without the
        // marker at least one request must appear, with it none.
        platform.fakeToolkit.advance(2 * 86400);
        EXPECT_EQ(services.fakeHttp.gets.size() > before, c.automatic);
    }

    // The player's own choice counts: a packaged copy then checks daily too.
    markSystemManaged();
    preferences.stored.clear();
    const auto updater = make();
    updater->setAutomatic(true);
    EXPECT_TRUE(updater->automatic());
    // Counted after setAutomatic(), so a request sent at once by that call would not be included.
    // start() isn't called here: the setting alone must lead to exactly one request in the
    // following 86400 seconds.
    const std::size_t before = services.fakeHttp.gets.size();
    platform.fakeToolkit.advance(86400);
    EXPECT_EQ(services.fakeHttp.gets.size() - before, 1u);
}

TEST_F(PackagedUpdater, ANewerVersionIsLeftToThePackageManagerAndNothingIsWritten)
{
    markSystemManaged();
    // Taken once the marker exists, so the marker belongs to the expected state and each case can
    // be compared with the same snapshot.
    const auto tree = treeSnapshot(apps.path());
    const std::string withNotes = packaged + "\n\nWhat's new:\n\u2022 a";
    const struct {
        const char* name;
        bool silent;
        bool autoAccept;
        std::string feed;
        // Index into buttons of the one pressed. In "daily, skipped" 1 is "Skip This Version",
        // which stores 1.3.0; in the major version case 2 is "Later", which stores nothing.
        int pressed;
        std::vector<std::string> buttons;
        std::string title, text;
        AlertStyle style;
        std::optional<std::string> skip; // stored afterwards
    } cases[] = {
        {"asked", false, false, offer, 0, {"OK"}, "Korrowan 1.3.0 is available.", withNotes,
         AlertStyle::informational, {}},
        {"daily, skipped", true, false, offer, 1, {"OK", "Skip This Version"}, "Korrowan 1.3.0 is available.",
         withNotes, AlertStyle::informational, "1.3.0"},
        {"the test path installs nothing either", false, true, offer, 0, {"OK"}, "Korrowan 1.3.0 is available.",
         withNotes, AlertStyle::informational, {}},
        {"up to date as before", false, false, R"({"version":"1.2.0"})", 0, {"OK"}, "Check for Updates",
         "Korrowan 1.2.0 is the newest version.", AlertStyle::informational, {}},
        {"a new major version is a purchase as before", false, false, R"({"version":"2.0.0"})", 2,
         {"See What's New", "Skip This Version", "Later"}, "Korrowan 2.0.0 is out.",
         "You have version 1.2.0. A new major version is a separate purchase, and owners upgrade for 50% of the "
         "price.",
         AlertStyle::warning, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both flags are set or unset together, and they last for one pass of the loop, so the
        // third case doesn't affect the fourth.
        ScopedEnvironment debugFlag("VESK_DEBUG", c.autoAccept ? "1" : nullptr);
        ScopedEnvironment acceptFlag("VESK_UPDATE_AUTOACCEPT", c.autoAccept ? "1" : nullptr);
        // Updater, preferences, alerts and answers start afresh in each case; a skip stored by the
        // second one could otherwise silence a later offer of 1.3.0.
        preferences.stored.clear();
        alerts.clear();
        services.fakeDialogs.answers = {c.pressed};
        const auto updater = make();
        updater->check(c.silent);
        // Captures only what is printed while the reply is handled, which must be nothing, also
        // with the auto-accept flag set.
        testing::internal::CaptureStdout();
        answer(ok(c.feed));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // Stops the test here if the count is wrong, because the lines below read alerts[0].
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].title, c.title);
        EXPECT_EQ(alerts[0].text, c.text);
        EXPECT_EQ(alerts[0].style, c.style);
        EXPECT_EQ(alerts[0].buttons, c.buttons);
        const auto skip = preferences.stored.find("updates.skip");
        // A missing key becomes nullopt, which keeps "nothing stored" apart from a stored empty
        // string.
        EXPECT_EQ(skip == preferences.stored.end() ? std::nullopt : std::optional(std::get<std::string>(skip->second)),
                  c.skip);
        // Four ways in which an install could show itself: a download, a page opened in the
        // browser, a file in the temporary folder, or a change beside or inside the bundle.
        EXPECT_TRUE(services.fakeHttp.downloads.empty());
        EXPECT_TRUE(platform.journal.startingWith("toolkit.openURL ").empty());
        EXPECT_TRUE(TempFolder::names(temporary.path()).empty());
        EXPECT_EQ(treeSnapshot(apps.path()), tree);
    }
}

TEST_F(PackagedUpdater, OnlyTheMarkerKeepsAnOfferedInstallFromDownloading)
{
    UpdateFeed offered;
    offered.version = "1.3.0";
    offered.url = "https://dl.example/k.tar.gz";
    // Calls startInstall() directly, without check() and its alert, so the marker has to be
    // respected at this entry too. This first call has no marker and shows that the same offer
    // does download.
    make()->startInstall(offered, "1.3.0");
    EXPECT_EQ(services.fakeHttp.downloads.size(), 1u);

    markSystemManaged();
    make()->startInstall(offered, "1.3.0");
    // The count is cumulative: still 1 means that the second call added nothing. It also ends
    // without an alert.
    EXPECT_EQ(services.fakeHttp.downloads.size(), 1u);
    EXPECT_TRUE(alerts.empty());
}

namespace {
// Used as user id and as group id, and given as a number so that no account has to be looked up.
constexpr uid_t nobody = 65534;

// Runs `test` in a child process as the user `nobody` (root ignores folder
// modes); true when it returned true there.
bool asNobody(const std::function<bool()>& test)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // The order matters: groups go first, then the group id, then the user id, because a
        // process that has given up root may no longer change its groups. Real, effective and
        // saved ids are all set, so root can't be regained. The child leaves through _exit, which
        // skips the exit handlers and the rest of the test run inherited from the parent.
        const bool passed = ::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0 &&
                            ::setresuid(nobody, nobody, nobody) == 0 && test();
        ::_exit(passed ? 0 : 1);
    }
    int status = 0;
    // A failed fork, a child ended by a signal and a failed change of user all read as false, just
    // like a test that returned false.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder holding Korrowan.app, each with its owner and mode.
struct Placement {
    TempFolder root;
    // The folder is created before the bundle inside it, which the order of these members ensures.
    std::string folder = root.makeFolder("apps");
    std::string bundle = root.makeFolder("apps/Korrowan.app");

    // The root folder is opened to 0755 because the other user must be able to pass through it to
    // reach the bundle. The owner's number serves as the group too. A failed step throws, since
    // the case would otherwise run with other rights than its name says.
    Placement(uid_t folderOwner, mode_t folderMode, uid_t bundleOwner, mode_t bundleMode)
    {
        ::chmod(root.path().c_str(), 0755);
        if (::chown(folder.c_str(), folderOwner, folderOwner) != 0 || ::chmod(folder.c_str(), folderMode) != 0 ||
            ::chown(bundle.c_str(), bundleOwner, bundleOwner) != 0 || ::chmod(bundle.c_str(), bundleMode) != 0)
            throw std::runtime_error("cannot set owners and modes");
    }
};
} // namespace

TEST(BundleAccess, ReplaceableOnlyWhereTheUserMayMoveAndEmptyTheBundle)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand folders to another user";
    // Moving the bundle takes write permission on its folder, and emptying it takes write
    // permission on the bundle itself, so both must hold. In a sticky folder (01777) an entry can
    // be moved only by its owner or the folder's owner: root's bundle with mode 0777 can be
    // emptied but not moved, giving false, while the user's own bundle there gives true.
    const struct {
        const char* name;
        uid_t folderOwner;
        mode_t folderMode;
        uid_t bundleOwner;
        mode_t bundleMode;
        bool replaceable;
    } cases[] = {
        {"both the user's", nobody, 0755, nobody, 0755, true},
        {"the user's folder, root's bundle", nobody, 0755, 0, 0755, false},
        {"root's folder, the user's bundle", 0, 0755, nobody, 0755, false},
        {"the user's bundle, read-only", nobody, 0755, nobody, 0555, false},
        {"shared sticky folder, someone else's open bundle", 0, 01777, 0, 0777, false},
        {"shared sticky folder, the user's bundle", 0, 01777, nobody, 0755, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built in the parent, which still has root's rights to change owners; only the question
        // itself is put as the other user.
        const Placement place(c.folderOwner, c.folderMode, c.bundleOwner, c.bundleMode);
        EXPECT_EQ(asNobody([&] { return BundleAccess::replaceable(place.bundle); }), c.replaceable);
    }
}

TEST(BundleAccess, ABundleTheUserCannotWriteIsToldBeforeAnyDownload)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand folders to another user";
    // Unpacked with root's rights into the player's own folder.
    const Placement place(nobody, 0755, 0, 0755);
    // Fakes and installer are created inside the child, so the temporary folder belongs to the
    // user under test. An EXPECT failing in there would not reach the parent's results, hence a
    // single bool carries all the conditions out.
    const bool toldFirst = asNobody([&] {
        fake::FakePlatform platform;
        TempFolder temporary;
        fake::FakeUpdateServices services{platform.journal, temporary.path()};
        UpdateInstallerSettings settings{"Korrowan",     "UA", "https://updates.example/download", "updates.example",
                                         place.bundle, 4242, [](const std::string& t) { return std::optional(t); }, "1.0.0", ""};
        const auto installer = std::make_shared<UpdateInstaller>(platform.fakeToolkit, services, settings);
        UpdateFeed offered;
        offered.version = "1.3.0";
        offered.url = "https://dl.example/k.tar.gz";
        installer->startInstall(offered, "1.3.0");
        const auto& alerts = services.fakeDialogs.alerts;
        // One alert, no download and no install under way, and the only address opened is that of
        // the offered archive, which leaves the player a way to fetch it by hand.
        return alerts.size() == 1 && alerts[0].title == "Update" &&
               alerts[0].text.starts_with("This copy can't update itself") && services.fakeHttp.downloads.empty() &&
               !installer->installing() &&
               platform.journal.startingWith("toolkit.openURL ") ==
                   std::vector<std::string>{"toolkit.openURL https://dl.example/k.tar.gz"};
    });
    EXPECT_TRUE(toldFirst);
}
