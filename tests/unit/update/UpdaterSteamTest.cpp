/*
 * Covers how an updater behaves when Steam manages the copy and how a portable copy picks its feed
 * address. The Steam tests build the updater under a Steam environment variable with a real bundle
 * folder, then confirm that time passing sends no request and that a requested check ends in a
 * plain notice. The portable test sends nothing: it places or removes a marker file before
 * constructing the updater and reads the resulting address.
 */
#include <gtest/gtest.h>

#include "main/update/BundleAccess.h"
#include "main/update/Updater.h"
#include "tests/double/FakePlatform.h"
#include "tests/double/FakeUpdateServices.h"
#include "tests/double/ScopedEnvironment.h"
#include "tests/double/TempFolder.h"

namespace {
using platform::HttpResponse;

HttpResponse ok(std::string body) { return HttpResponse{{200, {}, false}, std::move(body), false}; }

// Newer than the fixture's 1.2.0 within the same major and complete with url and size, so a
// missing download can't be blamed on the feed.
const std::string offer = R"({"version":"1.3.0","url":"https://dl.example/k.tar.gz","size":10})";

class SteamUpdater : public ::testing::Test {
protected:
    fake::FakePlatform platform;
    TempFolder temporary, apps;
    fake::FakeUpdateServices services{platform.journal, temporary.path()};
    fake::FakePreferences& preferences = platform.fakeToolkit.fakePreferences;
    ScopedEnvironment feed{"ZINDLE_UPDATE_FEED", "http://127.0.0.1:9/feed.json"};
    ScopedEnvironment appId{"SteamAppId", "1234560"};
    // Left unset so that SteamAppId alone has to mark the copy as managed by Steam.
    ScopedEnvironment gameId{"SteamGameId", nullptr};
    // Calls apps, so it must stay declared after it.
    std::string bundle = apps.makeFolder("Korrowan.app");

    std::shared_ptr<Updater> make()
    {
        return std::make_shared<Updater>(platform.fakeToolkit, "vesk", "Korrowan", "1.2.0", &services, bundle);
    }
};
} // namespace

TEST_F(SteamUpdater, NoAutomaticCheckRunsEvenWhenThePlayerTurnedThemOn)
{
    const auto updater = make();
    EXPECT_TRUE(updater->steamManaged);
    EXPECT_FALSE(updater->automatic());
    updater->setAutomatic(true);
    updater->start();
    // Three days pass both the first check and several daily ones, even though setAutomatic(true)
    // came before start().
    platform.fakeToolkit.advance(3 * 86400);
    EXPECT_TRUE(services.fakeHttp.gets.empty());
}

TEST_F(SteamUpdater, TheMenusCheckSaysSteamInstallsTheNewVersionAndNothingIsDownloaded)
{
    // For a copy outside Steam these two values accept a same-major update without a prompt; here
    // the Steam notice must still appear.
    ScopedEnvironment debug("VESK_DEBUG", "1");
    ScopedEnvironment accept("VESK_UPDATE_AUTOACCEPT", "1");
    services.fakeDialogs.answers = {0};
    const auto updater = make();
    updater->check(false);
    services.fakeHttp.respond(ok(offer));
    services.fakeDispatch.drain();
    ASSERT_EQ(services.fakeDialogs.alerts.size(), 1u);
    EXPECT_EQ(services.fakeDialogs.alerts[0].title, "Korrowan 1.3.0 is available.");
    EXPECT_EQ(services.fakeDialogs.alerts[0].text,
              "You have version 1.2.0. Steam installed this copy and installs the new version too.");
    EXPECT_EQ(services.fakeDialogs.alerts[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(services.fakeHttp.gets.size(), 1u) << "only the feed was asked for";
}

TEST(PortableUpdater, APortableCopyReadsThePortableFeed)
{
    fake::FakePlatform platform;
    TempFolder apps;
    ScopedEnvironment steam("SteamAppId", nullptr);
    const std::string bundle = apps.makeFolder("Korrowan.app");
    // No services are passed because these rows read the updater's state and never call check().
    const auto make = [&] { return Updater(platform.fakeToolkit, "vesk", "Korrowan", "1.2.0", nullptr, bundle); };
    const struct {
        const char* feed;
        bool portable;
        // An address ending in a slash is a folder, completed with vesk.json or
        // vesk-portable.json. A full .json address is used as it is, even by a portable copy.
        std::string url;
    } cases[] = {
        {"https://feeds.example/updates/", false, "https://feeds.example/updates/vesk.json"},
        {"https://feeds.example/updates/", true, "https://feeds.example/updates/vesk-portable.json"},
        {"https://feeds.example/mine.json", true, "https://feeds.example/mine.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.feed) + (c.portable ? " (portable)" : ""));
        // Clears the marker of the previous row; remove() returns false without throwing when
        // there is none. This has to happen before make(), whose result is checked for the marker.
        std::filesystem::remove(bundle + "/" + BundleAccess::portableMarker);
        if (c.portable) TempFolder::put(bundle + "/" + BundleAccess::portableMarker, "portable\n");
        ScopedEnvironment feed("ZINDLE_UPDATE_FEED", c.feed);
        const auto updater = make();
        EXPECT_EQ(updater.portable, c.portable);
        EXPECT_EQ(updater.feedURL(), c.url);
        EXPECT_FALSE(updater.steamManaged);
    }
}
