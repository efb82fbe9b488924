/*
 * Checks the small rules that turn text from outside into settings: flags and folders from
 * environment variables, the self-test switch from the arguments, and the version from a file's
 * text. The functions are called directly, without launching anything, and variables are set
 * through ScopedEnvironment.
 */
#include <gtest/gtest.h>

#include "main/app/Bundle.h"
#include "main/app/EntryPoint.h"
#include "main/common/Environment.h"
#include "tests/double/ScopedEnvironment.h"

TEST(Flags, OnlyExactlyOneCounts)
{
    // A null value leaves the variable unset. Nothing is trimmed or read as a number, so " 1" and
    // "01" are off.
    const struct {
        const char* value;
        bool on;
    } cases[] = {
        {nullptr, false}, {"", false},   {"1", true},   {"true", false},
        {"yes", false},   {" 1", false}, {"1 ", false}, {"01", false},
    };
    for (const auto& c : cases) {
        ScopedEnvironment env("VESK_TEST_FLAG", c.value);
        EXPECT_EQ(Environment::flag("VESK_TEST_FLAG"), c.on) << (c.value ? c.value : "(unset)");
    }
}

TEST(EntryPoint, SelfTestSwitchMatchesOnlyExactArgument)
{
    // The switch may stand anywhere after the first entry, and other arguments do not disturb it.
    const struct {
        std::vector<std::string> arguments;
        bool selfTest;
    } cases[] = {
        {{"korrowan"}, false},
        {{"korrowan", "--selftest"}, true},
        {{"korrowan", "--selftest", "x", "y"}, true},
        {{"korrowan", "x", "y", "--selftest"}, true},
        {{"korrowan", "--selftest=1"}, false},
        {{"korrowan", "-selftest"}, false},
        {{"korrowan", "--SELFTEST"}, false},
        {{"--selftest"}, false}, // the program path is not an argument
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.arguments) joined += a + " ";
        EXPECT_EQ(EntryPoint::wantsSelfTest(c.arguments), c.selfTest) << joined;
    }
}

TEST(Bundle, VersionFileText)
{
    EXPECT_EQ(Bundle::versionFromFileText("0.1.0\n"), "0.1.0");
    // The first line counts, without the spaces and the carriage return around it.
    EXPECT_EQ(Bundle::versionFromFileText("  1.2.3  \r\nrest"), "1.2.3");
    EXPECT_EQ(Bundle::versionFromFileText(""), "0.0.0");
    // The first line is blank, so the fallback applies; the 1.0 on the second line is not
    // considered.
    EXPECT_EQ(Bundle::versionFromFileText(" \n1.0"), "0.0.0");
}

TEST(Environment, FolderOverrideRules)
{
    // Fixes what "~" stands for, so the results do not depend on who runs the test.
    ScopedEnvironment home("HOME", "/home/player");
    {
        ScopedEnvironment dir("VESK_TEST_DIR", "");
        // An empty value counts as no override, not as a folder with an empty path.
        EXPECT_FALSE(Environment::folder("VESK_TEST_DIR"));
    }
    {
        ScopedEnvironment dir("VESK_TEST_DIR", "~/saves/");
        // "~" is expanded and the trailing slash is dropped.
        EXPECT_EQ(Environment::folder("VESK_TEST_DIR"), "/home/player/saves");
    }
    {
        ScopedEnvironment dir("VESK_TEST_DIR", "~");
        EXPECT_EQ(Environment::folder("VESK_TEST_DIR"), "/home/player");
    }
    {
        ScopedEnvironment dir("VESK_TEST_DIR", "~root/x");
        // "~root" names another user's home, so HOME must not be put in its place.
        EXPECT_EQ(Environment::folder("VESK_TEST_DIR"), "/root/x");
    }
}
