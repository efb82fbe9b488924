/*
 * Drives UpdateInstaller through whole installs, failures, cancels and quits, using real bundles
 * in a temporary folder and fakes for the network, dialogs, processes and time. An install moves
 * only when a test pushes it: startInstall asks for the download, an answer from the fake HTTP
 * service ends it, and draining the fake dispatcher runs the check that was queued. Tests act
 * between these steps to hit a chosen moment. The platform's journal is a list of recorded calls,
 * while UpdateJournal is the file on disk that hands the swap to another process. Most outcomes
 * are judged by comparing a snapshot of the applications folder with one taken earlier.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "main/update/UpdateJournal.h"
#include "main/update/UpdateSweep.h"
#include "main/update/Versions.h"

#include "main/update/UpdateInstaller.h"
#include "platform/linux/LibarchiveExtractor.h"
#include "tests/double/FakeUpdateServices.h"
#include "tests/unit/update/UpdateFixtures.h"

namespace {
using namespace updatefixtures;
namespace fs = std::filesystem;

// std::get throws when the result holds the other alternative, so a file that can't be hashed ends
// the test instead of giving a wrong digest.
std::string sha256Text(const std::string& file)
{
    return std::get<std::string>(Versions::sha256Of(file));
}

// Uses the fake extractor, which hands over a prepared folder, so a test can stop between steps or
// make a single step fail.
class UpdateInstallerTest : public ::testing::Test {
protected:
    // The order of the members matters: the folder comes first because the paths, the bundle and
    // the key are all created in it, and it is destroyed last. The services need the platform's
    // journal and the temporary path, so they follow both.
    TempFolder folder;
    std::string temporary = folder.makeFolder("tmp");
    std::string apps = folder.makeFolder("Games");
    std::string current = makeBundle(folder, "Games/Korrowan.app", "1.0.0");
    KeyPair key{folder, "maker"};
    fake::FakePlatform platform;
    fake::FakeUpdateServices services{platform.journal, temporary};
    std::shared_ptr<UpdateInstaller> installer;
    std::map<std::string, std::string> before;

    void SetUp() override
    {
        // The key goes in before the snapshot, so it counts as part of the application that must
        // stay unchanged. Updates are checked against this key.
        TempFolder::put(current + "/update-key.pub", key.publicText);
        before = treeSnapshot(apps);
        installer = makeInstaller(current);
    }

    std::shared_ptr<UpdateInstaller> makeInstaller(const std::string& bundle)
    {
        // The fields are given by position. 4242 is a made-up process id that the staged journal
        // must repeat as shellPid, and the last field is the save folder, left empty here.
        UpdateInstallerSettings settings{"Korrowan",
                                         "Zindle-vesk/1.0.0 (Linux)",
                                         "https://updates.example/download",
                                         "updates.example",
                                         bundle,
                                         4242,
                                         [](const std::string& text) -> std::optional<std::string> {
                                             // Stands in for the platform's check of addresses:
                                             // any text with a space is invalid, everything else
                                             // passes unchanged. "not a url" therefore fails here,
                                             // but a file: address gets through and has to be
                                             // stopped later.
                                             if (text.find(' ') != std::string::npos) return std::nullopt;
                                             return text;
                                         },
                                         "1.0.0",
                                         ""};
        return std::make_shared<UpdateInstaller>(platform.fakeToolkit, services, settings);
    }

    // A signed new version packed as a release archive; returns the archive.
    std::string release(const std::function<void(const std::string&)>& afterSigning = {})
    {
        // The steps have a fixed order: the key is added before signing so that the manifest
        // covers it, and the hook runs after signing so that whatever it changes no longer agrees
        // with the signed manifest. makeBundle creates a symbolic link and throws if it exists, so
        // a second call in one test needs the release folder removed first.
        const std::string bundle = makeBundle(folder, "release/Korrowan.app", "1.1.0");
        TempFolder::put(bundle + "/update-key.pub", key.publicText);
        signBundle(bundle, key);
        if (afterSigning) afterSigning(bundle);
        const std::string archive = folder / "release.tar.gz";
        packFolder(archive, folder / "release", "Korrowan.app");
        return archive;
    }

    // An offer with no size or digest: for the steps before the archive is checked.
    static UpdateFeed offered()
    {
        UpdateFeed f;
        f.version = "1.1.0";
        f.url = "https://updates.example/u.tar.gz";
        return f;
    }

    // Size and digest come from the archive as it is now, so a test that wants a mismatch changes
    // the feed afterwards and one that alters the bundle does so before packing.
    UpdateFeed feed(const std::string& archive)
    {
        UpdateFeed f;
        f.version = "1.1.0";
        f.url = "https://updates.example/Korrowan-1.1.0.tar.gz";
        f.size = static_cast<std::int64_t>(fs::file_size(archive));
        f.sha256 = sha256Text(archive);
        return f;
    }

    // The full alert text around a reason. Comparing all of it also checks that the user is
    // pointed to the download site.
    std::string failure(const std::string& reason)
    {
        return "The update couldn't be installed: " + reason + "\n\nYou can download it from updates.example instead.";
    }

    // Nothing of the install is left behind and the application is as it was.
    void expectUntouched()
    {
        EXPECT_EQ(treeSnapshot(apps), before);
        EXPECT_TRUE(TempFolder::names(temporary).empty());
        // A failed or cancelled install must neither quit the application nor start the process
        // that would finish a swap.
        EXPECT_FALSE(platform.journal.contains("toolkit.terminate"));
        EXPECT_TRUE(services.fakeProcesses.detached.empty());
        EXPECT_FALSE(installer->installing());
    }
};

// The fake extractor's place is taken by the real one for whole installs.
class RealArchives : public platform::ArchiveExtractor {
public:
    std::optional<std::string> extract(const std::string& a, const std::string& f,
                                       const platform::ExtractLimits& limits) override
    {
        return platform::posix::LibarchiveExtractor().extract(a, f, limits);
    }
};

// Replaces the extractor alone; the network, dialogs, dispatcher and processes remain fakes that a
// test can steer.
struct RealArchiveServices : fake::FakeUpdateServices {
    using FakeUpdateServices::FakeUpdateServices;
    platform::ArchiveExtractor& archives() override { return real; }
    RealArchives real;
};

// Runs installs from the download to the staged copy with real archives and signatures. The
// inherited services object still exists but this installer doesn't use it, so tests here have to
// look at realServices and call expectNothingLeft, not expectUntouched.
class UpdateInstallTest : public UpdateInstallerTest {
protected:
    RealArchiveServices realServices{platform.journal, temporary};
    std::string saves = folder.makeFolder("saves");

    // Replaces the base version without calling it, so the key and the snapshot are repeated here,
    // in the same order. The save folder is a real one this time, because the journal has to carry
    // it on.
    void SetUp() override
    {
        TempFolder::put(current + "/update-key.pub", key.publicText);
        before = treeSnapshot(apps);
        UpdateInstallerSettings settings{"Korrowan",
                                         "UA",
                                         "https://updates.example/download",
                                         "updates.example",
                                         current,
                                         4242,
                                         [](const std::string& t) { return std::optional(t); },
                                         "1.0.0",
                                         saves};
        installer = std::make_shared<UpdateInstaller>(platform.fakeToolkit, realServices, settings);
    }

    // Takes an install as far as it can go without time passing: start, the finished download,
    // then the queued work. If an earlier swap is still running, it returns with the install
    // waiting, and only advancing the fake toolkit moves it on.
    void run(const std::string& archive, const UpdateFeed& f, int status = 200)
    {
        installer->startInstall(f, f.version);
        realServices.fakeHttp.answerWithFile(status, archive);
        realServices.fakeDispatch.drain();
    }

    std::vector<platform::Alert>& alerts() { return realServices.fakeDialogs.alerts; }
    void expectNothingLeft()
    {
        EXPECT_EQ(treeSnapshot(apps), before);
        EXPECT_TRUE(TempFolder::names(temporary).empty());
        EXPECT_FALSE(platform.journal.contains("toolkit.terminate"));
        EXPECT_TRUE(realServices.fakeProcesses.detached.empty());
        EXPECT_FALSE(installer->installing());
        // The panel may never have been shown, so both no panel and a closed one are accepted.
        ASSERT_TRUE(realServices.fakeDialogs.panel == nullptr || !realServices.fakeDialogs.panel->open);
    }
};

TEST_F(UpdateInstallTest, AGoodUpdateIsStagedAndTheSwapStartsBeforeQuitting)
{
    const std::string archive = release();
    run(archive, feed(archive));

    EXPECT_TRUE(alerts().empty()) << (alerts().empty() ? "" : alerts()[0].text);
    EXPECT_TRUE(platform.journal.contains("toolkit.terminate"));
    // The image and the unpacked folder are gone.
    EXPECT_TRUE(TempFolder::names(temporary).empty());
    // The running executable finishes the swap from the journal beside the bundle.
    const std::string journalPath = apps + "/.Korrowan.app.journal";
    // Exactly one process is started, and it is the executable of the installed copy, not of the
    // new one. It gets nothing but the journal's path, so all it needs to know must be in that
    // file.
    ASSERT_EQ(realServices.fakeProcesses.detached.size(), 1u);
    EXPECT_EQ(realServices.fakeProcesses.detached[0],
              (std::vector<std::string>{current + "/korrowan", "--finish-update", journalPath}));
    const auto journal = UpdateJournal::load(journalPath);
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->step, UpdateJournal::Step::staged);
    EXPECT_EQ(journal->version, "1.1.0");
    EXPECT_EQ(journal->oldVersion, "1.0.0");
    EXPECT_EQ(journal->currentApp, current);
    EXPECT_EQ(journal->shellPid, 4242);
    EXPECT_EQ(journal->saveFolder, saves);
    EXPECT_EQ(journal->oldIdentity, folderIdentity(current));
    // A staging folder of this install alone, beside the bundle.
    const std::string staging = journal->stagingFolder();
    // The name of the staging folder carries the id of the process that made it, which is the test
    // itself because the installer runs inside it.
    EXPECT_EQ(UpdatePrepare::stagingOwner(fs::path(staging).filename().string(), "Korrowan.app"), ::getpid());
    EXPECT_EQ(fs::path(staging).parent_path(), fs::path(apps));
    EXPECT_EQ(journal->newIdentity, folderIdentity(journal->stagedApp));
    // Nothing has changed places yet: the application's path still holds the old copy, and the new
    // one exists only in the staging folder. Recording both identities lets a later step tell the
    // copies apart whatever path they are at.
    EXPECT_EQ(journal->holds(current), UpdateJournal::Copy::old);
    EXPECT_EQ(journal->holds(journal->stagedApp), UpdateJournal::Copy::fresh);
    EXPECT_EQ(TempFolder::contents(journal->stagedApp + "/version"), "1.1.0\n");
}

// The version on trial accepting the next update: the swap that runs it
// keeps the old copy a while after "ready", and the new install waits for it
// to end instead of trading copies and journals with it.
TEST_F(UpdateInstallTest, ASecondUpdateWaitsForTheSwapBeforeItToEnd)
{
    const std::string journalPath = apps + "/.Korrowan.app.journal";
    TempFolder::put(journalPath, "the previous swap's");
    // Plays the earlier swap. The journal's path is passed as the shell's $0, so it appears on the
    // command line of the process. The trailing ":" keeps the shell alive beside sleep; with sleep
    // as the last command a shell may replace itself with it, and the path would be gone.
    const pid_t previous = ::fork();
    if (previous == 0) {
        ::execl("/bin/sh", "sh", "-c", "sleep 60; :", journalPath.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The child shows the path only once it has become the shell, so this waits for it, at most
    // 250 times 20 ms or 5 seconds. Without the wait the installer could look too early and take
    // the journal for an interrupted swap.
    for (int i = 0; i < 250 && !UpdateSweep::scriptRunning(journalPath); ++i) ::usleep(20000);
    const std::string archive = release();
    run(archive, feed(archive));
    EXPECT_TRUE(
        platform.journal.contains("progress.show Update | Waiting for the previous update to finish\u2026 | pulsing"));
    // Fake time only: as long as the earlier process lives, no number of ticks may quit, start a
    // swap or overwrite its journal.
    platform.fakeToolkit.advance(30);
    EXPECT_FALSE(platform.journal.contains("toolkit.terminate"));
    EXPECT_TRUE(realServices.fakeProcesses.detached.empty());
    EXPECT_EQ(TempFolder::contents(journalPath), "the previous swap's");
    EXPECT_TRUE(installer->installing());

    ::kill(previous, SIGKILL);
    ::waitpid(previous, nullptr, 0);
    // The process is ended and reaped before its journal goes, as when a swap finishes. A journal
    // left without a running process would count as interrupted and stop the install.
    fs::remove(journalPath);
    // The next look finds the way free, and the install completes without a new download.
    platform.fakeToolkit.advance(1);
    EXPECT_TRUE(alerts().empty()) << (alerts().empty() ? "" : alerts()[0].text);
    EXPECT_TRUE(platform.journal.contains("toolkit.terminate"));
    ASSERT_EQ(realServices.fakeProcesses.detached.size(), 1u);
    const auto journal = UpdateJournal::load(journalPath);
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->version, "1.1.0");
    // Each copy holds the id the journal names it by.
    EXPECT_EQ(journal->holds(current), UpdateJournal::Copy::old);
    EXPECT_EQ(journal->holds(journal->stagedApp), UpdateJournal::Copy::fresh);
}

// A journal whose swap no longer runs is the next start's to finish: the
// install stops, names why, and leaves it.
TEST_F(UpdateInstallTest, AJournalOfAnInterruptedSwapStopsTheInstall)
{
    // No process is started for this journal, and that alone separates this case from the waiting
    // one.
    const std::string journalPath = apps + "/.Korrowan.app.journal";
    TempFolder::put(journalPath, "an interrupted swap's");
    // Taken after the journal was written, because the fixture's own snapshot doesn't contain it.
    // The comparison at the end thus also proves that the journal was neither removed nor
    // rewritten.
    const auto leftBefore = treeSnapshot(apps);
    const std::string archive = release();
    run(archive, feed(archive));
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].text, failure("the previous update isn't finished yet"));
    EXPECT_EQ(treeSnapshot(apps), leftBefore);
    EXPECT_FALSE(platform.journal.contains("toolkit.terminate"));
    EXPECT_TRUE(realServices.fakeProcesses.detached.empty());
}

TEST_F(UpdateInstallTest, ACancelWhileWaitingRemovesTheStagedCopy)
{
    const std::string journalPath = apps + "/.Korrowan.app.journal";
    TempFolder::put(journalPath, "the previous swap's");
    const pid_t previous = ::fork();
    if (previous == 0) {
        ::execl("/bin/sh", "sh", "-c", "sleep 60; :", journalPath.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 250 && !UpdateSweep::scriptRunning(journalPath); ++i) ::usleep(20000);
    const auto leftBefore = treeSnapshot(apps);
    const std::string archive = release();
    run(archive, feed(archive));
    // Without this the test could pass with nothing staged, and the removal checked below would
    // prove nothing.
    EXPECT_NE(treeSnapshot(apps), leftBefore); // staged, waiting
    realServices.fakeDialogs.pressCancel();
    // Time moves on while the earlier process is still alive, so it is the cancel that ends the
    // wait and clears the staged copy, not the end of that swap.
    platform.fakeToolkit.advance(5);
    ::kill(previous, SIGKILL);
    ::waitpid(previous, nullptr, 0);
    EXPECT_EQ(treeSnapshot(apps), leftBefore);
    EXPECT_FALSE(installer->installing());
    EXPECT_TRUE(alerts().empty());
    EXPECT_FALSE(platform.journal.contains("toolkit.terminate"));
}

TEST_F(UpdateInstallTest, EveryBadDownloadEndsInItsAlertAndLeavesEverythingAsItWas)
{
    // The archive is made by a function so that it is built when its turn comes. Made together
    // with the table, the releases would collide in the same folder.
    struct Case {
        std::string name;
        std::function<std::pair<std::string, UpdateFeed>()> make; // archive and feed
        std::string reason;                                       // empty: compare the start only
        int status = 200;
    };
    auto good = [&] {
        const auto a = release();
        return std::pair{a, feed(a)};
    };
    const std::vector<Case> cases = {
        {"not found", good, "the server answered 404", 404},
        {"not modified", good, "the server answered 304", 304},
        {"shorter",
         [&] {
             // The archive stays whole and only the promised size grows by 10, so the download
             // ends short of it.
             auto [a, f] = good();
             f.size += 10;
             return std::pair{a, f};
         },
         "the download is incomplete (SIZE of SIZE+10 bytes)"},
        {"wrong digest",
         [&] {
             // A digest of the right length that doesn't match, with the size left correct, so the
             // checksum is the step that fails.
             auto [a, f] = good();
             f.sha256 = std::string(64, '0');
             return std::pair{a, f};
         },
         "the download doesn't match the published checksum"},
        {"not an archive",
         [&] {
             // The feed describes this page truthfully, so size and checksum pass and the refusal
             // has to come from opening the archive.
             const auto a = folder.write("page.html", "<html>Not Found</html>");
             return std::pair{a, feed(a)};
         },
         "the disk image couldn't be opened (Unrecognized archive format)"},
        {"no app at the top",
         [&] {
             // The application is complete but one level too deep: the top of the archive holds
             // only the Games folder.
             makeBundle(folder, "nested/Games/Korrowan.app", "1.1.0");
             const auto a = folder / "nested.tar.gz";
             packFolder(a, folder / "nested", "Games");
             return std::pair{a, feed(a)};
         },
         "the update contains no app"},
        {"a path leading out",
         [&] {
             // Written entry by entry because a name such as "../evil" has to reach the archive
             // unaltered. Only the start of the alert is compared, as the rest is the extractor's
             // own wording.
             const auto a = folder / "evil.tar.gz";
             writeTar(a, {{"Korrowan.app", 'd', "", 0755}, {"../evil", 'f', "x", 0644}});
             return std::pair{a, feed(a)};
         },
         ""},
        {"unsigned",
         [&] {
             const auto a = release([](const std::string& b) {
                 fs::remove(b + "/manifest.minisig");
             });
             return std::pair{a, feed(a)};
         },
         "the update's signature isn't valid, so it wasn't installed"},
        {"another key",
         [&] {
             // The manifest is made again and fits the files, but its signature comes from a key
             // other than the one the installed copy carries.
             const KeyPair other(folder, "other");
             const auto a = release([&](const std::string& b) { signBundle(b, other); });
             return std::pair{a, feed(a)};
         },
         "the update's signature isn't valid, so it wasn't installed"},
        {"changed after signing",
         [&] {
             const auto a = release([](const std::string& b) {
                 TempFolder::put(b + "/Resources/game/index.html", "<p>evil</p>");
             });
             return std::pair{a, feed(a)};
         },
         "the update's signature isn't valid, so it wasn't installed"},
        {"a big file of zeros added after signing",
         [&] {
             // 20 MiB of zeros compress to very little, so the archive itself is small. Unpacking
             // passes the limit of 16777216 bytes, or 16 MiB, and stops before the signature is
             // looked at, hence the different reason.
             const auto a = release([](const std::string& b) {
                 TempFolder::put(b + "/Resources/zeros", std::string(20 * 1024 * 1024, '\0'));
             });
             return std::pair{a, feed(a)};
         },
         "the disk image couldn't be opened (The update unpacks to more than 16777216 bytes)"},
        {"two links that lead out together",
         [&] {
             // Read as plain text, each target stays inside the bundle, since "y/.." looks like
             // the bundle itself. But y leads to ".", so following x goes through the bundle to
             // its parent. The bundle is signed again with the maker's key once the links are in
             // place.
             const auto a = release([&](const std::string& b) {
                 fs::create_symlink(".", b + "/y");
                 fs::create_symlink("y/..", b + "/x");
                 signBundle(b, key);
             });
             return std::pair{a, feed(a)};
         },
         "the update's signature isn't valid, so it wasn't installed"},
        {"extra after signing",
         [&] {
             // No listed file is altered here: a file that the manifest doesn't name is enough to
             // refuse the update.
             const auto a = release([](const std::string& b) { TempFolder::put(b + "/evil.so", "x"); });
             return std::pair{a, feed(a)};
         },
         "the update's signature isn't valid, so it wasn't installed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's release so that makeBundle can create its link again.
        fs::remove_all(folder / "release");
        auto [archive, f] = c.make();
        // One installer serves all cases, so each of them also shows that a failure leaves it
        // ready for the next install.
        alerts().clear();
        run(archive, f, c.status);
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_EQ(alerts()[0].title, "Update");
        EXPECT_EQ(alerts()[0].style, platform::AlertStyle::warning);
        EXPECT_EQ(alerts()[0].buttons, std::vector<std::string>{"OK"});
        std::string reason = c.reason;
        // Fills in the real sizes, which are known only once the archive exists. The marker is 15
        // characters long, and f.size already includes the extra 10: an archive of 5000 bytes has
        // a feed size of 5010 and gives "5000 of 5010".
        if (const auto at = reason.find("SIZE of SIZE+10"); at != std::string::npos)
            reason.replace(at, 15, std::to_string(f.size - 10) + " of " + std::to_string(f.size));
        if (reason.empty()) {
            // The first 60 characters end at "the disk image couldn't be", which leaves out both
            // the extractor's detail and the closing advice.
            EXPECT_TRUE(alerts()[0].text.starts_with(failure("the disk image couldn't be opened (").substr(0, 60)))
                << alerts()[0].text;
        } else {
            EXPECT_EQ(alerts()[0].text, failure(reason));
        }
        // Nothing unverified is ever copied beside the application.
        EXPECT_TRUE(platform.journal.startingWith("process.run /bin/cp").empty());
        expectNothingLeft();
    }
}

TEST_F(UpdateInstallerTest, TransportFailuresAreReportedAndCancelsAreSilent)
{
    UpdateFeed f = offered();
    installer->startInstall(f, "1.1.0");
    services.fakeHttp.fail("Connection terminated unexpectedly");
    ASSERT_EQ(services.fakeDialogs.alerts.size(), 1u);
    EXPECT_EQ(services.fakeDialogs.alerts[0].text, failure("Connection terminated unexpectedly"));
    expectUntouched();

    // The same installer starts again after its failure, and this time the user cancels; the count
    // of alerts staying at one shows that the second ending was silent.
    installer->startInstall(f, "1.1.0");
    services.fakeDialogs.pressCancel();
    EXPECT_TRUE(installer->cancelled());
    services.fakeHttp.fail("Connection reset"); // arrives as a cancel: the task was cancelled
    EXPECT_EQ(services.fakeDialogs.alerts.size(), 1u);
    expectUntouched();
}

TEST_F(UpdateInstallerTest, ACancelDuringVerificationStopsEverythingAfterIt)
{
    UpdateFeed f = offered();
    // An install that wasn't cancelled would find no application in this empty folder and report
    // it, so the absence of an alert shows that the cancel took effect.
    services.fakeArchives.contents = folder.makeFolder("empty");
    installer->startInstall(f, "1.1.0");
    services.fakeHttp.answer(200, "archive");
    EXPECT_TRUE(platform.journal.contains("progress.indeterminate"));
    // The download is done and the check is queued but hasn't begun, which is the moment the
    // cancel is meant to hit.
    ASSERT_EQ(services.fakeDispatch.pendingJobs(), 1u);
    services.fakeDialogs.pressCancel();
    services.fakeDispatch.drain();
    EXPECT_TRUE(services.fakeDialogs.alerts.empty());
    expectUntouched();
}

TEST_F(UpdateInstallerTest, FailuresOfItsOwnStepsAreReportedWithTheirOutput)
{
    UpdateFeed f = offered();
    const std::string contents = folder.makeFolder("image");
    // A complete and correctly signed bundle, so that the cases about copying get past the
    // signature and fail at /bin/cp.
    const std::string image = makeBundle(folder, "image/Korrowan.app", "1.1.0");
    TempFolder::put(image + "/update-key.pub", key.publicText);
    signBundle(image, key);
    services.fakeArchives.contents = contents;
    const std::string elsewhere = folder.makeFolder("elsewhere");

    // The output of a failed step appears in brackets without its final newline. A full disk is
    // the exception: "No space left on device" in the output of cp gives a plain sentence of its
    // own instead of the raw text.
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string reason;
    } const cases[] = {
        {"refused", [&] { services.fakeArchives.refuse = "Path contains '..': ../x\n"; },
         "the disk image couldn't be opened (Path contains '..': ../x)"},
        {"copy fails", [&] { services.fakeProcesses.answers["/bin/cp"] = {1, "cp: Permission denied\n"}; },
         "the new version couldn't be copied (cp: Permission denied)"},
        {"the disk fills up while copying",
         [&] { services.fakeProcesses.answers["/bin/cp"] = {1, "cp: error writing 'x': No space left on device\n"}; },
         "there is not enough disk space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes keep their answers between cases, so a refusal left from the first would hide
        // the failures arranged for the later ones.
        services.fakeArchives.refuse.reset();
        services.fakeProcesses.answers.clear();
        services.fakeDialogs.alerts.clear();
        c.arrange();
        installer->startInstall(f, "1.1.0");
        services.fakeHttp.answer(200, "archive");
        services.fakeDispatch.drain();
        ASSERT_EQ(services.fakeDialogs.alerts.size(), 1u);
        EXPECT_EQ(services.fakeDialogs.alerts[0].text, failure(c.reason));
        expectUntouched();
        EXPECT_TRUE(TempFolder::names(elsewhere).empty()); // never followed
    }
}

TEST_F(UpdateInstallerTest, TheTwoRefusalsOpenAPageInstead)
{
    UpdateFeed f;
    f.version = "1.1.0";
    // An empty address and an invalid one are treated alike: no alert and no download, just the
    // general download page from the settings.
    for (const std::string url : {"", "not a url"}) {
        f.url = url;
        installer->startInstall(f, "1.1.0");
        EXPECT_EQ(platform.journal.lines.back(), "toolkit.openURL https://updates.example/download");
    }
    f.url = "https://updates.example/u.tar.gz";
    // Unlike the installed copy, this folder's name lacks ".app" and it holds no update key. The
    // feed's address is good here, so that address is opened and not the general page.
    const auto loose = makeBundle(folder, "Games/Korrowan", "1.0.0");
    makeInstaller(loose)->startInstall(f, "1.1.0");
    ASSERT_EQ(services.fakeDialogs.alerts.size(), 1u);
    EXPECT_EQ(services.fakeDialogs.alerts[0].style, platform::AlertStyle::informational);
    EXPECT_EQ(services.fakeDialogs.alerts[0].text,
              "This copy can't update itself (it isn't in a folder it may change). The download page opens instead: "
              "drag the new version to Applications.");
    EXPECT_EQ(platform.journal.lines.back(), "toolkit.openURL https://updates.example/u.tar.gz");
    EXPECT_TRUE(services.fakeHttp.downloads.empty());
}

TEST_F(UpdateInstallerTest, DownloadsWithThePanelAndTheFeedsSizeDecidesTheBar)
{
    UpdateFeed f = offered();
    f.size = 1000;
    // The feed's size is used twice: it makes the bar determinate and is passed to the request as
    // the most bytes to accept.
    installer->startInstall(f, "1.1.0");
    EXPECT_TRUE(platform.journal.contains(
        "http.download https://updates.example/u.tar.gz User-Agent=Zindle-vesk/1.0.0 (Linux) timeout 60 max 1000"));
    EXPECT_TRUE(platform.journal.contains("progress.show Update | Downloading Korrowan 1.1.0\u2026 | determinate"));
    services.fakeHttp.progress(250, 4000); // the feed's size wins over the server's length
    // 250 of 1000 bytes is 0.25; the server's 4000 would have given 0.0625. Below, 5000 of 1000 is
    // held at 1.0.
    EXPECT_DOUBLE_EQ(services.fakeDialogs.panel->value, 0.25);
    services.fakeHttp.progress(5000, 4000);
    EXPECT_DOUBLE_EQ(services.fakeDialogs.panel->value, 1.0);
}

TEST_F(UpdateInstallerTest, ADownloadPastTheFeedsSizeStopsThereAndIsIncomplete)
{
    UpdateFeed f = offered();
    f.size = 1000;
    installer->startInstall(f, "1.1.0");
    // The server sends 5000 bytes but the transfer ends at 1001: a single byte past the promised
    // 1000 already proves that this isn't the published file.
    services.fakeHttp.answer(200, std::string(5000, 'x'));
    ASSERT_EQ(services.fakeDialogs.alerts.size(), 1u);
    EXPECT_EQ(services.fakeDialogs.alerts[0].text, failure("the download is incomplete (1001 of 1000 bytes)"));
    expectUntouched();
    // A refusal by status still says so.
    installer->startInstall(f, "1.1.0");
    // The body is too long again, yet the status is reported, because it says more about what went
    // wrong than the size of an error page.
    services.fakeHttp.answer(404, std::string(5000, 'x'));
    EXPECT_EQ(services.fakeDialogs.alerts.back().text, failure("the server answered 404"));
    expectUntouched();
}

TEST_F(UpdateInstallerTest, OnlyHttpAndHttpsDownloadsAreRequested)
{
    UpdateFeed f;
    f.version = "1.1.0";
    // Contains no space, so the settings' check accepts it and no page opens instead; the refusal
    // happens before any request is made and is shown as an alert.
    f.url = "file:///etc/passwd";
    installer->startInstall(f, "1.1.0");
    EXPECT_TRUE(services.fakeHttp.downloads.empty());
    ASSERT_EQ(services.fakeDialogs.alerts.size(), 1u);
    EXPECT_EQ(services.fakeDialogs.alerts[0].text, failure("The URL is not valid: file:///etc/passwd"));
    expectUntouched();
}

TEST_F(UpdateInstallerTest, AQuitDuringTheDownloadCancelsItSilently)
{
    UpdateFeed f = offered();
    installer->startInstall(f, "1.1.0");
    installer->abandon();
    EXPECT_TRUE(platform.journal.contains("http.cancel https://updates.example/u.tar.gz"));
    EXPECT_FALSE(services.fakeDialogs.panel && services.fakeDialogs.panel->open);
    // The cancelled transfer reports its end only after abandon has returned, and this late answer
    // must not raise an alert or leave files.
    services.fakeHttp.endCancelled();
    EXPECT_TRUE(services.fakeDialogs.alerts.empty());
    expectUntouched();
}

TEST_F(UpdateInstallerTest, AQuitDuringTheCheckRemovesEverythingBeforeItReturns)
{
    UpdateFeed f = offered();
    services.fakeArchives.contents = folder.makeFolder("empty");
    installer->startInstall(f, "1.1.0");
    services.fakeHttp.answer(200, "archive");
    ASSERT_EQ(services.fakeDispatch.pendingJobs(), 1u);
    // Shows that there is something to remove at this point, so the empty folder after abandon
    // means something.
    EXPECT_FALSE(TempFolder::names(temporary).empty());
    installer->abandon();
    // Checked before the dispatcher is drained: when the application quits, queued work may never
    // run, so abandon has to clean up by itself.
    EXPECT_TRUE(TempFolder::names(temporary).empty());
    services.fakeDispatch.drain(); // the job, stopped before it began, touches nothing
    EXPECT_TRUE(platform.journal.startingWith("archive.extract").empty());
    EXPECT_TRUE(services.fakeDialogs.alerts.empty());
    expectUntouched();
}

TEST(UpdateProgress, TheFeedsSizeWinsThenTheServersLengthOtherwiseNothing)
{
    struct Case {
        std::int64_t feedSize, written, expected;
        // Empty where no share can be worked out, because neither size is above zero. A feed size
        // of -5 counts as unknown too, so 10 of the server's 20 gives 0.5, and 2000 written of
        // 1000 is held at 1.0.
        std::optional<double> value;
    } const cases[] = {
        {1000, 250, 4000, 0.25}, {1000, 2000, 0, 1.0}, {0, 250, 1000, 0.25},
        {0, 250, 0, std::nullopt}, {0, 250, -1, std::nullopt}, {-5, 10, 20, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateInstaller::progressValue(c.feedSize, c.written, c.expected), c.value)
            << c.feedSize << " " << c.written << " " << c.expected;
}

} // namespace
