/*
 * Checks the rollback note and the ready marker as files on disk. A note holds the reason on its
 * first line and the refused version after it; taking it parses it and removes the file. The
 * marker goes the other way: the running process writes its own id there. Both are tried with a
 * symbolic link at their path, which must not be followed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "main/update/UpdateRollback.h"
#include "tests/double/TempFolder.h"

namespace {
namespace fs = std::filesystem;

TEST(UpdateRollback, ReadsTheReasonThenTheVersion)
{
    const struct {
        // The first newline splits the text and one final newline is dropped, so "why\n\n" leaves
        // an empty version and gives no note.
        std::string text;
        std::optional<UpdateRollback::Note> note;
    } cases[] = {
        {"it exited before it was ready (status 3)\n1.3.0\n",
         UpdateRollback::Note{"1.3.0", "it exited before it was ready (status 3)"}},
        {"why\n1.3.0", UpdateRollback::Note{"1.3.0", "why"}},
        // The version is the feed's text, whatever it holds.
        {"why\n1.3\n0 beta\n", UpdateRollback::Note{"1.3\n0 beta", "why"}},
        {"why\n\n", std::nullopt},
        {"\n1.3.0\n", std::nullopt},
        {"why", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto note = UpdateRollback::parseNote(c.text);
        // Stops the test on a mismatch, so c.note is never dereferenced empty below.
        ASSERT_EQ(note.has_value(), c.note.has_value()) << c.text;
        if (note) {
            EXPECT_EQ(note->version, c.note->version);
            EXPECT_EQ(note->reason, c.note->reason);
        }
    }
}

TEST(UpdateRollback, TakesTheNoteOnceAndNeverThroughALink)
{
    TempFolder folder;
    const std::string bundle = folder / "Korrowan.app";
    const std::string note = UpdateRollback::notePath(bundle);
    EXPECT_EQ(note, bundle + ".rollback");
    EXPECT_FALSE(UpdateRollback::takeNote(bundle));

    TempFolder::put(note, "why\n1.3.0\n");
    const auto taken = UpdateRollback::takeNote(bundle);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->version, "1.3.0");
    EXPECT_FALSE(fs::exists(note));

    const std::string elsewhere = folder.write("elsewhere", "why\n1.3.0\n");
    fs::create_symlink(elsewhere, note);
    // The link's target would parse, so only the link itself can cause the refusal.
    EXPECT_FALSE(UpdateRollback::takeNote(bundle));
    EXPECT_TRUE(fs::exists(elsewhere));

    // Removes the link, not its target, so the next note is a regular file.
    fs::remove(note);
    // Well formed but 5005 bytes long (4 + 5000 + 1), so its size is what gets it refused.
    TempFolder::put(note, "why\n" + std::string(5000, '1') + "\n");
    EXPECT_FALSE(UpdateRollback::takeNote(bundle));
}

TEST(UpdateRollback, ConfirmsWithItsProcessIdInANewFileOnly)
{
    TempFolder folder;
    const std::string marker = folder / "zdupdate-X.ready";
    UpdateRollback::confirm(marker);
    // The bare decimal id, without a newline; the trial tests treat a marker with another
    // process's id as not ready.
    EXPECT_EQ(TempFolder::contents(marker), std::to_string(::getpid()));

    // Something already there, a link above all, is left as it is.
    const std::string target = folder.write("target", "kept");
    const std::string link = folder / "link.ready";
    fs::create_symlink(target, link);
    UpdateRollback::confirm(link);
    EXPECT_EQ(TempFolder::contents(target), "kept");
}

} // namespace
