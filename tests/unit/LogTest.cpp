/*
 * Captures both standard streams around calls to Log and compares the exact text, so a line sent
 * to the wrong stream fails as surely as a wrong prefix or a missing newline.
 */
#include <gtest/gtest.h>

#include "main/Log.h"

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
    // The second argument sends the line to standard error; without it, as in the test above, it
    // goes to standard output.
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
