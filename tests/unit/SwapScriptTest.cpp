#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "main/SwapScript.h"
#include "tests/unit/UpdateFixtures.h"

namespace {
using namespace updatefixtures;
namespace fs = std::filesystem;

TEST(SwapScript, QuotesEveryPathSoTheShellTakesItAsItIs)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/Applications/Korrowan.app", "'/Applications/Korrowan.app'"},
        {"/home/a b/My Games/Korrowan.app", "'/home/a b/My Games/Korrowan.app'"},
        {"/home/it's/Korrowan.app", "'/home/it'\\''s/Korrowan.app'"},
        {"/x/$(reboot)`id`\"\\", "'/x/$(reboot)`id`\"\\'"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(SwapScript::quote(path), expected);
}

TEST(SwapScript, HasItsSevenLines)
{
    EXPECT_EQ(SwapScript::text("/opt/.Korrowan.app.update/Korrowan.app", "/opt/Korrowan.app", 4242),
              "#!/bin/sh\n"
              "while kill -0 4242 2>/dev/null; do sleep 0.3; done\n"
              "rm -rf '/opt/Korrowan.app.old'\n"
              "mv '/opt/Korrowan.app' '/opt/Korrowan.app.old' && mv '/opt/.Korrowan.app.update/Korrowan.app' "
              "'/opt/Korrowan.app' && rm -rf '/opt/Korrowan.app.old' '/opt/.Korrowan.app.update' \\\n"
              "  || { [ -d '/opt/Korrowan.app.old' ] && [ ! -d '/opt/Korrowan.app' ] && mv '/opt/Korrowan.app.old' "
              "'/opt/Korrowan.app'; }\n"
              "setsid -f '/opt/Korrowan.app/korrowan'\n"
              "rm -f \"$0\"\n");
}

// Runs the script for real in a folder whose name needs quoting; the bundles'
// executables write which version started.
class SwapScriptRun : public ::testing::Test {
protected:
    TempFolder folder;
    std::string apps = folder.makeFolder("it's my games");
    std::string current = makeBundle(folder, "it's my games/Korrowan.app", "1.0.0");
    std::string staged = makeBundle(folder, "it's my games/.Korrowan.app.update/Renamed.app", "2.0.0");
    std::string started = folder / "started";

    void SetUp() override
    {
        for (const auto& [bundle, version] : {std::pair{current, "1.0.0"}, std::pair{staged, "2.0.0"}}) {
            TempFolder::put(bundle + "/korrowan", "#!/bin/sh\necho " + std::string(version) + " > " + shellQuoted(started) + "\n");
            ::chmod((bundle + "/korrowan").c_str(), 0755);
        }
    }

    // Runs the script for a process that has already gone.
    void run(const std::string& script)
    {
        const std::string file = folder.write("zdupdate-test.sh", script);
        sh("/bin/sh " + shellQuoted(file));
        // The relaunched stand-in runs detached: wait until it has written its whole line.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline &&
               !TempFolder::contents(started).value_or("").ends_with('\n'))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(fs::exists(file)); // the script removes itself
    }
};

TEST_F(SwapScriptRun, SwapsInTheNewVersionAndStartsIt)
{
    fs::create_directory(current + ".old"); // left by an interrupted update
    run(SwapScript::text(staged, current, 999999));
    EXPECT_EQ(TempFolder::contents(current + "/version"), "2.0.0\n");
    EXPECT_EQ(TempFolder::contents(started), "2.0.0\n");
    EXPECT_EQ(TempFolder::names(apps), std::vector<std::string>{"Korrowan.app"});
}

TEST_F(SwapScriptRun, PutsTheOldVersionBackWhenTheSecondMoveFails)
{
    run(SwapScript::text(staged + "-missing", current, 999999));
    EXPECT_EQ(TempFolder::contents(current + "/version"), "1.0.0\n");
    EXPECT_EQ(TempFolder::contents(started), "1.0.0\n");
    EXPECT_FALSE(fs::exists(current + ".old"));
}

} // namespace
