/*
 * Runs the self-test inside the test process and checks its exit status and the exact lines it
 * prints. A shared runner passes it a work folder, an optional resource folder and a callback for
 * the device id, then splits the captured stdout into lines for the tests to search. The tests
 * cover a run outside a bundle, runs on a small bundled game that is whole or altered, and a run
 * whose work folder is a plain file. The totals are literal, so a check added to or dropped from
 * the self-test changes them here too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "main/selftest/SelfTest.h"
#include "tests/double/ScopedEnvironment.h"
#include "tests/double/TempFolder.h"

namespace {
struct Outcome {
    int status = 0;
    std::vector<std::string> lines;

    // Compares whole lines, the two leading spaces included, so a changed indent or a longer line
    // doesn't match.
    bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

Outcome runWith(const SelfTest::Context& context)
{
    // A named object, so it lives until the function returns and covers the whole run.
    ScopedEnvironment feed("ZINDLE_UPDATE_FEED", nullptr);
    testing::internal::CaptureStdout();
    Outcome outcome;
    outcome.status = SelfTest::run(context);
    std::istringstream text(testing::internal::GetCapturedStdout());
    // getline drops each newline and adds no empty entry after the last one, so lines.back() is
    // the summary.
    for (std::string line; std::getline(text, line);) outcome.lines.push_back(line);
    return outcome;
}

// A bundle's resource folder with the bundled game's files.
void writeGame(const TempFolder& folder)
{
    // These eight files are enough for every bundle check to pass. The index names
    // vendor/three.min.js, but that file isn't written, so no check may demand it.
    folder.write("Resources/game/index.html",
                 "<script src=\"vendor/three.min.js\"></script><script type=\"module\" src=\"src/main.js\"></script>");
    for (const char* module : {"main.js", "sim.js", "levels.js", "floors.js", "world.js", "audio.js", "save.js"})
        folder.write(std::string("Resources/game/src/") + module, "export{}");
}
} // namespace

TEST(SelfTest, OutsideBundleShowsTheDeviceReadAndSkipsTheBundleChecks)
{
    TempFolder folder;
    int reads = 0;
    const auto outcome = runWith({folder / "tmp/nested", std::nullopt, [&] {
                                      ++reads;
                                      return 42u;
                                  }});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(reads, 1);
    // Must stop the test here: front() and back() on an empty vector are undefined.
    ASSERT_FALSE(outcome.lines.empty());
    EXPECT_EQ(outcome.lines.front(), "Korrowan self-test");
    EXPECT_TRUE(outcome.has("  info default output device id: 42"));
    EXPECT_TRUE(outcome.has("  info (not running from an app bundle: bundle checks skipped)"));
    EXPECT_EQ(outcome.lines.back(), "All 41 checks passed.");
    // Missing parents are made; the run's own folder is gone afterwards.
    EXPECT_TRUE(std::filesystem::is_directory(folder / "tmp/nested"));
    EXPECT_TRUE(TempFolder::names(folder / "tmp/nested").empty());
}

TEST(SelfTest, BundleChecksFollowTheInstalledGame)
{
    // A missing module is a failed check and the total stays at 50. A missing index.html makes the
    // run count as outside a bundle: 41 checks, the "skipped" line and status 0.
    const struct {
        const char* name;
        const char* removed; // relative to the resource folder, or none
        const char* replacedIndex;
        std::vector<std::string> failures;
        std::string summary;
    } cases[] = {
        {"complete", nullptr, nullptr, {}, "All 50 checks passed."},
        {"module missing", "game/src/world.js", nullptr, {"  FAIL bundle has game/src/world.js"},
         "1 of 50 checks FAILED."},
        {"index without three", nullptr, "<script type=\"module\" src=\"src/main.js\"></script>",
         {"  FAIL index.html loads three + main.js"}, "1 of 50 checks FAILED."},
        {"no index", "game/index.html", nullptr, {}, "All 41 checks passed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        writeGame(folder);
        // The division binds before the plus, so the removed path is appended as text and
        // "Resources/" needs its slash.
        if (c.removed) std::filesystem::remove(folder / "Resources/" + c.removed);
        if (c.replacedIndex) folder.write("Resources/game/index.html", c.replacedIndex);
        const auto outcome = runWith({folder / "tmp", folder / "Resources", [] { return 0u; }});

        std::vector<std::string> failures;
        // The whole list is compared, so an additional failure breaks a case as well.
        std::copy_if(outcome.lines.begin(), outcome.lines.end(), std::back_inserter(failures),
                     [](const std::string& line) { return line.starts_with("  FAIL "); });
        EXPECT_EQ(failures, c.failures);
        EXPECT_EQ(outcome.lines.back(), c.summary);
        EXPECT_EQ(outcome.status, c.failures.empty() ? 0 : 1);
        EXPECT_EQ(outcome.has("  info (not running from an app bundle: bundle checks skipped)"),
                  c.summary == "All 41 checks passed.");
    }
}

TEST(SelfTest, WithoutAWorkFolderTheFileChecksFailAndTheRunGoesOn)
{
    TempFolder folder;
    // A regular file stands where the work folder should be, so nothing can be created below it.
    const std::string notAFolder = folder.write("plain-file", "x");
    const auto outcome = runWith({notAFolder, std::nullopt, [] { return 0u; }});

    std::vector<std::string> failures;
    // "  FAIL " is seven characters long; what remains is the check's name.
    for (const auto& line : outcome.lines)
        if (line.starts_with("  FAIL ")) failures.push_back(line.substr(7));
    // Everything that needs a file; reads and refusals still answer as they should.
    const std::vector<std::string> expected = {
        "sha256(\"abc\")",
        "sha256 of a multi-chunk file",
        "write valid save (creates folder)",
        "read it back",
        "write second save",
        ".bak holds the previous save",
        "rejected save leaves save.json untouched",
        "damaged save.json falls back to .bak",
        "resolve module path",
        "resolve / → index.html",
    };
    EXPECT_EQ(failures, expected);
    // The other 31 checks still run and pass.
    EXPECT_EQ(outcome.lines.back(), "10 of 41 checks FAILED.");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(TempFolder::contents(notAFolder), "x");
}
