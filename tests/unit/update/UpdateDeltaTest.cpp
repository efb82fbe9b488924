/*
 * Drives the installer through updates that fetch just the changed files, with fake HTTP, dialogs,
 * processes and job queue around real bundles on disk. A test derives a signed 1.1.0 release from
 * the running 1.0.0 bundle, publishes it into a map from URL to body, starts the install and then
 * pumps requests and jobs by hand until the installer waits on something left open. The outcome is
 * read from the staged tree, the addresses asked for, the journal, the alerts and the log. Served
 * data must be spoiled after publishing, which refills the map. The last two tests call the index
 * parser and the blob functions directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>

#include "main/update/UpdateBlob.h"
#include "main/update/UpdateCopyId.h"
#include "main/update/UpdateDelta.h"
#include "main/update/UpdateInstaller.h"
#include "main/update/Versions.h"
#include "tests/double/FakeUpdateServices.h"
#include "tests/unit/update/UpdateFixtures.h"

namespace {
using namespace updatefixtures;
namespace fs = std::filesystem;

const std::string site = "https://updates.example/";
const std::string archiveUrl = site + "Korrowan-1.1.0.tar.gz";

// std::get throws if the result holds something other than the digest, so an unreadable file ends
// the test instead of giving a wrong value to compare.
std::string digestOf(const std::string& file) { return std::get<std::string>(Versions::sha256Of(file)); }

// The members depend on the order they are declared in: the folder comes first, the running bundle
// goes inside the apps folder, and the services take the platform's journal and the temporary
// path.
class UpdateDeltaTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::string temporary = folder.makeFolder("tmp");
    std::string apps = folder.makeFolder("Games");
    std::string current = makeBundle(folder, "Games/Korrowan.app", "1.0.0");
    KeyPair key{folder, "maker"};
    fake::FakePlatform platform;
    fake::FakeUpdateServices services{platform.journal, temporary};
    std::shared_ptr<UpdateInstaller> installer;
    // Tree of the apps folder as it was at the end of the bundle's setup; the "nothing changed"
    // check compares with it.
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> served; // URL to body; others get 404
    std::map<std::string, std::string> blobNames; // digest to published name

    void SetUp() override
    {
        // The key and the level file are written before signing so that the signed manifest covers
        // them, and the snapshot comes last so that it holds the manifest and its signature.
        TempFolder::put(current + "/update-key.pub", key.publicText);
        TempFolder::put(current + "/Resources/game/level.bin", std::string(300000, 'A'));
        signBundle(current, key);
        before = treeSnapshot(apps);
        UpdateInstallerSettings settings{"Korrowan", "UA", site + "download", "updates.example", current, 4242,
                                         [](const std::string& t) { return std::optional(t); }, "1.0.0", ""};
        installer = std::make_shared<UpdateInstaller>(platform.fakeToolkit, services, settings);
    }

    // The running bundle with `change` made, signed as 1.1.0.
    std::string release(const std::function<void(const std::string&)>& change)
    {
        // Clears the release of an earlier call, so a test can build one for each of its cases.
        fs::remove_all(folder / "release");
        fs::create_directories(folder / "release");
        const std::string bundle = folder / "release/Korrowan.app";
        // cp -a keeps modes and links, which the manifest records. The version is written before
        // the change is applied, and signing comes last because any later edit would no longer
        // match the manifest.
        sh("cp -a " + shellQuoted(current) + " " + shellQuoted(bundle));
        TempFolder::put(bundle + "/version", "1.1.0\n");
        change(bundle);
        signBundle(bundle, key);
        return bundle;
    }

    // Publishes `bundle` as the release tooling does and serves it.
    void publish(const std::string& bundle)
    {
        const std::string files = folder / "site-files";
        fs::remove_all(files);
        sh(std::string(VESK_TEST_SOURCE_DIR) + "/../scripts/release-files.sh " + shellQuoted(bundle) + " " +
           shellQuoted(files));
        // Forgets the previous release, and with it whatever a test case did to the served bodies.
        served.clear();
        blobNames.clear();
        for (const auto& entry : fs::directory_iterator(files)) {
            const std::string name = entry.path().filename().string();
            served[site + "files/" + name] = *TempFolder::contents(entry.path().string());
            // A blob is named by the 64 hex digits of its content's SHA-256, with ".gz" behind
            // them when it is compressed. The first 64 characters are thus the digest in both
            // forms. The index lists the blobs and isn't one itself.
            if (name != "index") blobNames[name.substr(0, 64)] = name;
        }
        served[site + "m"] = *TempFolder::contents(bundle + "/manifest");
        served[site + "m.minisig"] = *TempFolder::contents(bundle + "/manifest.minisig");
    }

    // Looks the file up by its present content, so call it before that content changes. at()
    // throws for content that wasn't published.
    std::string blobUrl(const std::string& file) { return site + "files/" + blobNames.at(digestOf(file)); }

    static UpdateFeed feed()
    {
        UpdateFeed f;
        f.version = "1.1.0";
        f.url = archiveUrl;
        f.manifestUrl = site + "m";
        f.manifestSigUrl = site + "m.minisig";
        f.filesUrl = site + "files/";
        return f;
    }

    // Answers requests from `served` until the install waits on something
    // else: the whole archive, or (unless `blobs`) a blob.
    void serve(bool blobs = true)
    {
        // Each pass answers at most one request and then runs the waiting jobs. Either can cause
        // new work, so the loop ends only after a pass that found nothing to do. Just the newest
        // get and the newest download are looked at, which relies on the installer asking for one
        // thing at a time.
        auto& http = services.fakeHttp;
        for (bool answered = true; answered;) {
            answered = false;
            // Gets carry the small texts (manifest, signature, index); blobs and the archive
            // arrive as downloads.
            if (!http.gets.empty() && !http.gets.back()->ended) {
                const auto found = served.find(http.gets.back()->request.url);
                platform::HttpResponse response;
                response.status = found == served.end() ? 404 : 200;
                if (found != served.end()) response.body = found->second;
                http.respond(response);
                answered = true;
            } else if (blobs && !http.downloads.empty() && !http.downloads.back()->ended &&
                       http.downloads.back()->request.url != archiveUrl) {
                const auto found = served.find(http.downloads.back()->request.url);
                http.answer(found == served.end() ? 404 : 200, found == served.end() ? "" : found->second);
                answered = true;
            }
            if (services.fakeDispatch.pendingJobs() > 0) {
                services.fakeDispatch.drain();
                answered = true;
            }
        }
    }

    std::vector<std::string> downloaded() const
    {
        // In the order asked for, with failed and cancelled downloads included, so back() is the
        // latest address tried.
        std::vector<std::string> urls;
        for (const auto& d : services.fakeHttp.downloads) urls.push_back(d->request.url);
        return urls;
    }

    // The staged copy as released: without the id the swap's journal names it by.
    static std::map<std::string, std::string> released(const std::string& copy)
    {
        auto tree = treeSnapshot(copy);
        tree.erase(UpdateCopyId::fileName);
        return tree;
    }

    // The one staging folder beside the bundle, with the copy in it.
    std::string staged() const
    {
        // Without a staging folder this gives a path that doesn't exist, so a comparison with the
        // release fails instead of matching the running bundle.
        for (const auto& name : TempFolder::names(apps))
            if (UpdatePrepare::stagingOwner(name, "Korrowan.app")) return apps + "/" + name + "/Korrowan.app";
        return apps + "/no staging folder";
    }

    // Holds after a cancel, a quit or a failure: no staging folder beside the bundle, no temporary
    // file, no request to quit and no process started. The snapshot dates from the setup, so a
    // test that edits the running bundle itself can't use this.
    void expectUntouched()
    {
        EXPECT_EQ(treeSnapshot(apps), before);
        EXPECT_TRUE(TempFolder::names(temporary).empty()) << ::testing::PrintToString(TempFolder::names(temporary));
        EXPECT_FALSE(platform.journal.contains("toolkit.terminate"));
        EXPECT_TRUE(services.fakeProcesses.detached.empty());
    }
};

// Covers the ways a file of the release can be had: copied from the running bundle under the same
// or another path, fetched as a blob, or made without a request because it is empty.
TEST_F(UpdateDeltaTest, OnlyTheChangedFilesAreFetchedAndTheStagedBundleIsTheRelease)
{
    const std::string next = release([](const std::string& b) {
        TempFolder::put(b + "/Resources/game/index.html", "<p>1.1.0</p>");
        // Moved and copied: still the running bundle's content, so not fetched.
        fs::rename(b + "/Resources/game/level.bin", b + "/Resources/level.bin");
        fs::copy_file(b + "/Resources/level.bin", b + "/Resources/game/level-copy.bin");
        // New, compressible, twice: one blob, fetched once.
        TempFolder::put(b + "/Resources/game/sky.bin", std::string(200000, 'S'));
        TempFolder::put(b + "/Resources/game/sky-copy.bin", std::string(200000, 'S'));
        TempFolder::put(b + "/Resources/game/empty", "");
        // The folder ends up with mode 0555, so the installer has to write the tool before it
        // takes away the folder's write permission. The test gives the permission back at its end
        // so that the folders can be removed.
        fs::create_directories(b + "/Resources/readonly");
        TempFolder::put(b + "/Resources/readonly/tool", "#!/bin/sh\n");
        ::chmod((b + "/Resources/readonly/tool").c_str(), 0750);
        ::chmod((b + "/Resources/readonly").c_str(), 0555);
    });
    publish(next);
    // Makes sure that the compressed path is really taken; 200000 equal bytes shrink to almost
    // nothing.
    ASSERT_TRUE(blobNames.at(digestOf(next + "/Resources/game/sky.bin")).ends_with(".gz"));

    installer->startInstall(feed(), "1.1.0");
    serve();

    const auto urls = downloaded();
    const std::set<std::string> fetched(urls.begin(), urls.end());
    // A set drops duplicates, so equal sizes mean that no address was asked for twice.
    EXPECT_EQ(urls.size(), fetched.size());
    // Missing from this list are level.bin, whose content the running bundle has, the second copy
    // of sky.bin and the empty file.
    EXPECT_EQ(fetched, (std::set<std::string>{blobUrl(next + "/version"), blobUrl(next + "/Resources/game/index.html"),
                                              blobUrl(next + "/Resources/game/sky.bin"),
                                              blobUrl(next + "/Resources/readonly/tool")}));
    EXPECT_TRUE(services.fakeDialogs.alerts.empty());
    // Compares the whole tree, so a file too many, a wrong mode or a lost link shows as well.
    EXPECT_EQ(released(staged()), treeSnapshot(next));
    EXPECT_TRUE(platform.journal.contains("progress.show Update | Downloading Korrowan 1.1.0\u2026 | determinate"));
    EXPECT_TRUE(platform.journal.contains("progress.value 1.000000"));
    EXPECT_TRUE(platform.journal.contains("toolkit.terminate"));
    ASSERT_EQ(services.fakeProcesses.detached.size(), 1u);
    EXPECT_TRUE(TempFolder::names(temporary).empty());
    ::chmod((staged() + "/Resources/readonly").c_str(), 0700);
    ::chmod((next + "/Resources/readonly").c_str(), 0700);
}

TEST_F(UpdateDeltaTest, ARunningFileDamagedSinceItsInstallIsFetchedInsteadOfCopied)
{
    // Without a change of its own the release differs from the running bundle in its version file,
    // so anything else fetched is due to the damage.
    const std::string next = release([](const std::string&) {});
    publish(next);
    // Same length as before, so the size gives nothing away and the digest has to. The signature
    // of the running bundle's manifest stays valid, since the manifest itself isn't touched.
    TempFolder::put(current + "/Resources/game/level.bin", std::string(300000, 'B'));

    installer->startInstall(feed(), "1.1.0");
    serve();

    const auto urls = downloaded();
    EXPECT_EQ(std::set<std::string>(urls.begin(), urls.end()),
              (std::set<std::string>{blobUrl(next + "/version"), blobUrl(next + "/Resources/game/level.bin")}));
    EXPECT_EQ(released(staged()), treeSnapshot(next));
    EXPECT_TRUE(platform.journal.contains("toolkit.terminate"));
}

// Each case spoils one thing the server sends. The installer must log one line, leave the disk as
// it was, ask for the whole archive, and then treat that archive's own failure as in any other
// install.
TEST_F(UpdateDeltaTest, HostileOrBrokenReleasesFallBackOnceToTheWholeArchive)
{
    const KeyPair other(folder, "other");
    // Re-signs the served manifest after `edit`, with `signer`.
    const auto resign = [&](const std::function<std::string(std::string)>& edit, const KeyPair& signer) {
        const std::string file = folder / "edited-manifest";
        TempFolder::put(file, edit(served[site + "m"]));
        signFile(file, signer);
        // Both entries are replaced together: the edited text would not verify with the old
        // signature.
        served[site + "m"] = *TempFolder::contents(file);
        served[site + "m.minisig"] = *TempFolder::contents(file + ".minisig");
    };
    // The returned function outlives this call, so it takes the line by value.
    const auto appendLine = [](const std::string& line) {
        return [line](std::string text) { return text + line + "\n"; };
    };
    struct Case {
        std::string name;
        std::function<void(const std::string& next)> spoil;
        std::string reason; // part of the log line
    };
    // The first two cases part at the length: "1.6.6\n" has the 6 bytes of the real version file
    // and fails on its digest, while "1.1.0\nmore\n" has 11 and is stopped for its size.
    const std::vector<Case> cases = {
        {"a blob whose content is not its name",
         [&](const std::string& next) { served[blobUrl(next + "/version")] = "1.6.6\n"; },
         "blob does not match its digest"},
        {"a blob longer than its file",
         [&](const std::string& next) { served[blobUrl(next + "/version")] = "1.1.0\nmore\n"; }, "is larger than its file"},
        {"a compressed blob that inflates past its file",
         [&](const std::string& next) {
             // 64 MiB of zeros pack into roughly 65 KB, less than the 200000 bytes of the real
             // file. The limit on the download therefore lets it through and the unpacking has to
             // stop it.
             sh("head -c 67108864 /dev/zero | gzip -c > " + shellQuoted(folder / "bomb.gz"));
             served[blobUrl(next + "/Resources/game/sky.bin")] = *TempFolder::contents(folder / "bomb.gz");
         },
         "blob larger than listed"},
        {"a missing blob", [&](const std::string& next) { served.erase(blobUrl(next + "/version")); },
         "the server answered 404"},
        {"a manifest signed by another key", [&](const std::string&) { resign([](std::string t) { return t; }, other); },
         "not signed with this application's key"},
        {"a manifest naming a path outside the bundle",
         [&](const std::string& next) {
             // Signed with the right key, so the signature holds and the path alone is the ground
             // for refusal.
             resign(appendLine("f\t644\t6\t" + digestOf(next + "/version") + "\t../evil"), key);
         },
         "not signed with this application's key, or is malformed"},
        {"a manifest with a link leading out",
         [&](const std::string&) { resign(appendLine("l\t-\t-\t../../..\tResources/out"), key); }, "malformed"},
        {"an index without a needed blob",
         [&](const std::string& next) {
             std::string& index = served[site + "files/index"];
             const auto at = index.find(blobNames.at(digestOf(next + "/version")));
             // Cuts from the start of the name up to and including its newline, which removes
             // exactly one line and leaves the index well formed.
             index.erase(at, index.find('\n', at) + 1 - at);
         },
         "the index names no blob"},
        {"a malformed index", [&](const std::string&) { served[site + "files/index"] = "<html>Not Found</html>\n"; },
         "malformed index"},
        {"a manifest that lists a file the release does not hold",
         [&](const std::string&) {
             // The line is well formed and rightly signed, so the manifest is accepted. The
             // failure comes later, when the index has no blob for the digest.
             resign(appendLine("f\t644\t3\tba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\tabc"), key);
         },
         "the index names no blob"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a fresh release, with sky.bin in it for the case that needs a compressed
        // blob.
        const std::string next = release([](const std::string& b) {
            TempFolder::put(b + "/Resources/game/sky.bin", std::string(200000, 'S'));
        });
        publish(next);
        c.spoil(next);
        // The fixture is shared by all the cases, so alerts add up and only the increase can be
        // checked.
        const std::size_t alertsBefore = services.fakeDialogs.alerts.size();

        ::testing::internal::CaptureStderr();
        installer->startInstall(feed(), "1.1.0");
        // Returns with the archive's download still open, which lets the checks below see the
        // moment of the fallback.
        serve();
        const std::string errors = ::testing::internal::GetCapturedStderr();

        std::istringstream lines(errors);
        std::string line;
        std::vector<std::string> logged;
        while (std::getline(lines, line)) logged.push_back(line);
        // Exactly one line: falling back twice or logging each step would fail here.
        ASSERT_EQ(logged.size(), 1u) << errors;
        EXPECT_TRUE(logged[0].starts_with("[native] update: fetching only the changed files failed (")) << logged[0];
        EXPECT_NE(logged[0].find(c.reason), std::string::npos) << logged[0];
        EXPECT_TRUE(logged[0].ends_with("); downloading the whole archive")) << logged[0];
        // Nothing changed and nothing left when the whole archive is asked for.
        ASSERT_EQ(downloaded().back(), archiveUrl);
        expectUntouched();
        // From here the whole archive's path, alerts and all.
        services.fakeHttp.answer(404, "");
        ASSERT_EQ(services.fakeDialogs.alerts.size(), alertsBefore + 1);
        EXPECT_NE(services.fakeDialogs.alerts.back().text.find("the server answered 404"), std::string::npos);
        // The next case can start its install only when this one has ended.
        EXPECT_FALSE(installer->installing());
        expectUntouched();
    }
}

// Cancels at two points, during a blob's download and during the copying, and quits at the second.
// In none of them may the archive be asked for, since that is the answer to a failure and not to
// the user's wish.
TEST_F(UpdateDeltaTest, CancelOrQuitDuringTheDifferentialStopsEverythingWithoutFallingBack)
{
    const std::string next = release([](const std::string&) {});
    publish(next);

    // Cancel while a blob is on its way.
    installer->startInstall(feed(), "1.1.0");
    // Answers the small requests and runs the jobs, but leaves the first blob's download open.
    serve(false);
    ASSERT_FALSE(services.fakeHttp.downloads.empty());
    const std::string blob = services.fakeHttp.downloads.back()->request.url;
    services.fakeDialogs.pressCancel();
    EXPECT_TRUE(platform.journal.contains("http.cancel " + blob));
    // A cancel only asks; the request ends when the fake reports it, and the installer finishes
    // after that.
    services.fakeHttp.endCancelled();
    serve();
    // Still the blob that was cancelled, so neither another blob nor the archive was requested.
    EXPECT_EQ(downloaded().back(), blob);
    EXPECT_FALSE(installer->installing());
    expectUntouched();

    // Cancel while the running files are being copied: the job runs on, and
    // what it wrote goes once it ends. A quit removes it before returning.
    const auto answerRequests = [&] {
        // The running bundle's manifest is checked off the main thread first.
        services.fakeDispatch.drain();
        auto& http = services.fakeHttp;
        // The manifest, its signature and the index, each asked for after the answer to the one
        // before. at() throws if something else is requested.
        for (int i = 0; i < 3; ++i) {
            platform::HttpResponse response;
            response.status = 200;
            response.body = served.at(http.gets.back()->request.url);
            http.respond(response);
        }
        // The copying is queued but hasn't run, which is the state both tries below start from.
        ASSERT_EQ(services.fakeDispatch.pendingJobs(), 1u);
    };
    installer->startInstall(feed(), "1.1.0");
    answerRequests();
    services.fakeDialogs.pressCancel();
    services.fakeDispatch.drain();
    EXPECT_FALSE(installer->installing());
    expectUntouched();

    installer->startInstall(feed(), "1.1.0");
    answerRequests();
    installer->abandon();
    // Checked before the queue is drained: the quit has to clean up by itself, because the process
    // may end before the job does.
    expectUntouched();
    // The job left over from the abandoned install runs now and must not put anything back.
    services.fakeDispatch.drain();
    EXPECT_EQ(downloaded().back(), blob);
    EXPECT_TRUE(services.fakeDialogs.alerts.empty());
    EXPECT_FALSE(installer->installing());
    expectUntouched();
}

TEST_F(UpdateDeltaTest, AcceptingReturnsBeforeTheRunningBundleIsCheckedAndAQuitMeanwhileDropsTheInstall)
{
    publish(release([](const std::string&) {}));

    // The check of the running bundle's signed manifest runs as a job of its own.
    installer->startInstall(feed(), "1.1.0");
    EXPECT_TRUE(installer->installing());
    EXPECT_EQ(services.fakeDispatch.pendingJobs(), 1u);
    EXPECT_TRUE(services.fakeHttp.gets.empty());
    EXPECT_FALSE(services.fakeDialogs.panel);
    // A second accept meanwhile is refused, as during any install.
    installer->startInstall(feed(), "1.1.0");
    // Still one job, so the second call queued nothing.
    EXPECT_EQ(services.fakeDispatch.pendingJobs(), 1u);
    services.fakeDispatch.drain();
    ASSERT_EQ(services.fakeHttp.gets.size(), 1u);
    EXPECT_EQ(services.fakeHttp.gets.back()->request.url, site + "m");
    EXPECT_TRUE(platform.journal.contains("progress.show Update | Downloading Korrowan 1.1.0\u2026 | determinate"));
    installer->cancelInstall();
    // Lets the cancelled install run to its end, so that the next one isn't refused as a second.
    serve();
    EXPECT_FALSE(installer->installing());

    // A quit before the check ends: nothing is asked for, shown or written.
    const std::size_t gets = services.fakeHttp.gets.size();
    installer->startInstall(feed(), "1.1.0");
    installer->abandon();
    services.fakeDispatch.drain();
    EXPECT_EQ(services.fakeHttp.gets.size(), gets);
    EXPECT_TRUE(services.fakeHttp.downloads.empty());
    EXPECT_FALSE(services.fakeDialogs.panel);
    EXPECT_FALSE(installer->installing());
    expectUntouched();
}

// These are ordinary conditions and not failures: no log line, no request for a manifest, straight
// to the archive.
TEST_F(UpdateDeltaTest, WithoutTheMembersOrASignedRunningBundleTheWholeArchiveIsFetchedQuietly)
{
    const std::string next = release([](const std::string&) {});
    publish(next);
    struct Case {
        std::string name;
        std::function<void(UpdateFeed&)> change;
    } const cases[] = {
        {"an older feed", [](UpdateFeed& f) { f.filesUrl.clear(); }},
        {"an unsigned running bundle", [&](UpdateFeed&) { fs::remove(current + "/manifest.minisig"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFeed f = feed();
        c.change(f);
        const std::size_t gets = services.fakeHttp.gets.size();
        ::testing::internal::CaptureStderr();
        installer->startInstall(f, "1.1.0");
        services.fakeDispatch.drain();
        // Empty, unlike the fallback after a failed try, which logs its reason.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(services.fakeHttp.gets.size(), gets);
        ASSERT_EQ(downloaded().back(), archiveUrl);
        installer->cancelInstall();
        // Ends the open download so that the next case can begin.
        services.fakeHttp.endCancelled();
    }
}

TEST_F(UpdateDeltaTest, AddressesThatAreNotWebOnesAreNeverAskedFor)
{
    publish(release([](const std::string&) {}));
    UpdateFeed f = feed();
    // The manifest's addresses are still good, yet one unusable address rules out all three: no
    // get is made.
    f.filesUrl = "file:///etc";
    ::testing::internal::CaptureStderr();
    installer->startInstall(f, "1.1.0");
    services.fakeDispatch.drain();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[native] update: the release's file addresses are unusable; downloading the whole archive\n");
    EXPECT_TRUE(services.fakeHttp.gets.empty());
    ASSERT_EQ(downloaded(), std::vector<std::string>{archiveUrl});
    services.fakeHttp.answer(404, "");
    expectUntouched();
}

TEST(UpdateDeltaIndex, ReadsNamesAndLengthsAndRefusesAnythingElse)
{
    const std::string a(64, 'a'), b(64, 'b');
    // A line is 64 lower-case hex digits, an optional ".gz", a blank and the length.
    const auto index = UpdateDelta::parseIndex(a + " 12\n" + b + ".gz 7\n");
    ASSERT_TRUE(index);
    // The key is the bare digest, while the blob keeps its full published name for building the
    // address.
    EXPECT_EQ(index->at(a), (UpdateDelta::Blob{a, 12, false}));
    EXPECT_EQ(index->at(b), (UpdateDelta::Blob{b + ".gz", 7, true}));
    // An index without lines is valid and simply names no blob.
    EXPECT_TRUE(UpdateDelta::parseIndex(""));
    // In order: one digest listed twice, no length, a negative length, a letter after the number,
    // an unknown ending, upper-case digits, 63 digits, and a path before the name.
    for (const std::string& bad : {a + " 12\n" + a + ".gz 3\n", a + "\n", a + " -1\n", a + " 1x\n", a + ".zst 4\n",
                                  std::string(64, 'A') + " 1\n", a.substr(1) + " 1\n", "../" + a + " 1\n"})
        EXPECT_FALSE(UpdateDelta::parseIndex(bad)) << bad;
}

TEST(UpdateDeltaUnpack, StopsAtTheListedSizeAndKeepsOnlyAnExactMatch)
{
    TempFolder folder;
    const std::string content(100000, 'x');
    const std::string plain = folder.write("plain", content);
    sh("gzip -c < " + shellQuoted(plain) + " > " + shellQuoted(folder / "packed.gz"));
    sh("head -c 67108864 /dev/zero | gzip -c > " + shellQuoted(folder / "bomb.gz"));
    // Two gzip streams in a row, which gzip itself would unpack to 200000 bytes. The first fills
    // the listed 100000 exactly, so the second has to be noticed as data left over.
    sh("cat " + shellQuoted(folder / "packed.gz") + " " + shellQuoted(folder / "packed.gz") + " > " +
       shellQuoted(folder / "twice.gz"));
    const std::string digest = digestOf(plain);
    struct Case {
        std::string source;
        bool compressed;
        std::int64_t size;
        std::optional<std::string> problem;
    } const cases[] = {
        {"packed.gz", true, 100000, std::nullopt},
        {"plain", false, 100000, std::nullopt},
        {"bomb.gz", true, 100000, "blob larger than listed"},
        {"twice.gz", true, 100000, "data after the blob"},
        {"plain", false, 99999, "blob larger than listed"},
        {"plain", false, 100001, "blob shorter than listed"},
        {"plain", true, 100000, "corrupt blob"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " " + std::to_string(c.size));
        const std::string target = folder / "out";
        EXPECT_EQ(UpdateBlob::unpack(folder / c.source, c.compressed, target, c.size, digest), c.problem);
        // The target exists just when unpacking succeeded; a failed try leaves no partial file.
        EXPECT_EQ(fs::exists(target), !c.problem);
        // Clears the way for the next case; removing a file that isn't there is no error.
        fs::remove(target);
    }
    // The length is right here, so the digest alone decides.
    EXPECT_EQ(UpdateBlob::unpack(plain, false, folder / "out", 100000, std::string(64, '0')),
              "blob does not match its digest");

    // An uncompressed blob is checked where it lies and moved only when right.
    const struct {
        std::int64_t size;
        std::string digest;
        std::optional<std::string> problem;
    } adoptions[] = {
        {99999, digest, "blob larger than listed"},
        {100001, digest, "blob shorter than listed"},
        {100000, std::string(64, '0'), "blob does not match its digest"},
        {100000, digest, std::nullopt},
    };
    // The successful case must come last, because it moves the source away. The refused ones leave
    // it in place for the next.
    for (const auto& a : adoptions) {
        SCOPED_TRACE(a.size);
        const std::string target = folder / "adopted";
        EXPECT_EQ(UpdateBlob::adopt(plain, target, a.size, a.digest), a.problem);
        EXPECT_EQ(fs::exists(target), !a.problem);
        EXPECT_EQ(fs::exists(plain), bool(a.problem));
    }
    EXPECT_EQ(TempFolder::contents(folder / "adopted"), content);
}

} // namespace
