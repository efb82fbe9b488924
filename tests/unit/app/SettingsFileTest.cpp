/*
 * Covers where the settings file lives, how a preference travels through it and what happens when
 * it can't be used. The tests open the fake toolkit's preferences on a real SettingsFile in a
 * temporary folder and use the Updater's automatic flag as the sample setting. Files, modes and
 * captured stderr are then checked from outside.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "main/app/SettingsFile.h"
#include "main/update/Updater.h"
#include "tests/double/FakePlatform.h"
#include "tests/double/ScopedEnvironment.h"
#include "tests/double/TempFolder.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(SettingsFile, DefaultPathFollowsXdgConfigHome)
{
    TempFolder folder;
    ScopedEnvironment home("HOME", folder.path().c_str());
    // Unset, empty and relative values all fall back to .config under HOME; only an absolute one
    // is used, with its trailing slashes dropped before the rest of the path is added.
    const struct {
        const char* config;
        std::string expected;
    } cases[] = {
        {nullptr, folder.path() + "/.config/Korrowan/settings.ini"},
        {"", folder.path() + "/.config/Korrowan/settings.ini"},
        {"relative/conf", folder.path() + "/.config/Korrowan/settings.ini"},
        {"/etc/xdg-user//", "/etc/xdg-user/Korrowan/settings.ini"},
    };
    for (const auto& c : cases) {
        ScopedEnvironment config("XDG_CONFIG_HOME", c.config);
        EXPECT_EQ(SettingsFile::defaultPath(), c.expected);
    }
}

TEST(SettingsFile, WritesCreateTheFolderAndSurviveARestart)
{
    TempFolder folder;
    const std::string path = folder / "config/Korrowan/settings.ini";
    {
        // This scope ends the first platform before the second is built, so the value read back
        // below can only have come from the file.
        fake::FakePlatform platform;
        platform.fakeToolkit.fakePreferences.open(std::make_shared<SettingsFile>(path));
        Updater(platform.fakeToolkit, "vesk", "Korrowan", "1.0.0").setAutomatic(false);
    }
    struct stat st {};
    ASSERT_EQ(::stat((folder / "config/Korrowan").c_str(), &st), 0);
    // The folder was missing before the write, so its mode is the one it was created with: open to
    // the owner alone. The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fake::FakePlatform platform;
    platform.fakeToolkit.fakePreferences.open(std::make_shared<SettingsFile>(path));
    // The flag is true by default, as the next test shows, so false here proves that the file was
    // read.
    EXPECT_FALSE(Updater(platform.fakeToolkit, "vesk", "Korrowan", "1.0.0").automatic());
}

TEST(SettingsFile, UnusableFileReadsAsDefaultsWithAnErrorLine)
{
    TempFolder folder;
    const struct {
        const char* name;
        // Builds the broken file on disk and returns its path; it runs inside the loop, just
        // before the file is opened.
        std::function<std::string()> make;
        const char* reason;
    } cases[] = {
        {"a folder", [&] { return folder.makeFolder("dir/settings.ini"); }, "it is not a file"},
        {"damaged", [&] { return folder.write("bad/settings.ini", "updates.auto=b:fa"); }, "line"},
        {"unreadable",
         [&] {
             // The text itself is valid, so only the mode set after writing can be the cause of
             // the failure.
             const auto file = folder.write("locked/settings.ini", "updates.auto=b:false\n");
             ::chmod(file.c_str(), 0);
             return file;
         },
         "cannot be read"},
    };
    for (const auto& c : cases) {
        const std::string path = c.make();
        if (std::string(c.name) == "unreadable" && ::geteuid() == 0) continue; // root reads every file
        fake::FakePlatform platform;
        // Capture starts before open, so the error line is caught whether the file is read then or
        // at the first lookup.
        CaptureStderr();
        platform.fakeToolkit.fakePreferences.open(std::make_shared<SettingsFile>(path));
        Updater updater(platform.fakeToolkit, "vesk", "Korrowan", "1.0.0");
        EXPECT_TRUE(updater.automatic()) << c.name;
        const std::string err = GetCapturedStderr();
        EXPECT_TRUE(err.starts_with("[native] settings file " + path + " not used (")) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;

        CaptureStderr();
        // The failed read must not block saving. A damaged or unreadable file ends up holding just
        // the new setting and can be read again, while a folder in its place makes the save fail
        // with its own line.
        updater.setAutomatic(false);
        const std::string writeErr = GetCapturedStderr();
        if (std::string(c.name) == "a folder") {
            // A folder is the user's; it is reported, never removed.
            EXPECT_TRUE(writeErr.starts_with("[native] settings not saved: ")) << writeErr;
        } else {
            EXPECT_EQ(writeErr, "");
            EXPECT_EQ(TempFolder::contents(path), "updates.auto=b:false\n");
        }
    }
}
