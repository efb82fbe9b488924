/*
 * Captures the standard streams around Log calls and compares the complete output, so a missing
 * newline, an extra line or a wrong prefix fails. Log::line adds the native prefix and goes to
 * stdout unless its flag is true; Log::raw adds no prefix.
 */
#include <gtest/gtest.h>

#include "main/common/Log.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

TEST(Log, OutputLineGoesToStdoutWithPrefix)
{
    CaptureStdout();
    CaptureStderr();
    Log::line("Korrowan 0.1.0 \u00B7 game: /g");
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(GetCapturedStdout(), "[native] Korrowan 0.1.0 \u00B7 game: /g\n");
}

TEST(Log, ErrorLineGoesToStderrWhole)
{
    CaptureStdout();
    CaptureStderr();
    Log::line("smoke test: no 'ready' within 40 s", true);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(GetCapturedStderr(), "[native] smoke test: no 'ready' within 40 s\n");
}

TEST(Log, PageLinesCarryNoNativePrefix)
{
    CaptureStdout();
    Log::raw("[game] ready", false);
    EXPECT_EQ(GetCapturedStdout(), "[game] ready\n");
}

// A newline in page text becomes a visible backslash and n, so it cannot start a line that looks
// native. Backslashes already in the text are not doubled, so the escaping cannot be undone
// exactly. Split literals such as "\x9B" "2J" keep the hex escape from swallowing the 2.
TEST(Log, EveryCallIsOneLineWithControlsEscaped)
{
    const struct {
        std::string text;
        std::string written;
    } cases[] = {
        {"a\nb\r\n[native] forged", "a\\nb\\r\\n[native] forged"},
        {"\x1b]0;title\x07", "\\u001b]0;title\\u0007"},
        {"tab\tstays", "tab\tstays"},
        {std::string("nul\0end", 7), "nul\\u0000end"},
        {"del\x7f", "del\\u007f"},
        {"c1 \xC2\x9B" "2J \xC2\x85", "c1 \\u009b2J \\u0085"},
        {"lone \xED\xA0\xBD surrogate", "lone \xEF\xBF\xBD surrogate"},
        {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
        {"caf\xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x98\x80 \xC2\xA0 back\\slash", "caf\xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x98\x80 \xC2\xA0 back\\slash"},
    };
    for (const auto& c : cases) {
        // Reading a capture ends it, and gtest allows one per stream at a time, so each case
        // starts a new pair.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Log::raw(c.text, false);
        Log::line(c.text, true);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.written + "\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[native] " + c.written + "\n");
    }
}
