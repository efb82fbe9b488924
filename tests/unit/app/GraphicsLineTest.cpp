/*
 * Pins down the wording of the one-line graphics report and the moment the shell asks for it. One
 * test hands finished reports straight to the formatter and compares the whole line. The other
 * launches the app on fakes, ends a page load, moves the fake clock on by the delay and then plays
 * the engine's answer, with the journal showing whether a request went out and captured stdout
 * showing whether a line did.
 */
#include "main/app/GraphicsLine.h"

#include <gtest/gtest.h>

#include "tests/unit/app/AppDelegateFixture.h"

namespace {

TEST(GraphicsLine, SaysHowTheEngineDraws)
{
    // An empty policy reads "unknown", an empty renderer or GL name reads "none", and llvmpipe and
    // SwiftShader gain "(on the CPU)". The rate keeps at most two decimals without trailing zeros:
    // 144.0 gives 144 and 59.951 gives 59.95.
    const struct {
        platform::GraphicsReport report;
        std::string line;
    } cases[] = {
        {{"always", "DMABuf (Supported buffers: DMABuf, Shared Memory)", "NVIDIA GeForce RTX 3060/PCIe/SSE2", true, true,
          144.0},
         "graphics: hardware acceleration always \u00B7 renderer DMABuf (Supported buffers: DMABuf, Shared Memory) "
         "\u00B7 GL renderer NVIDIA GeForce RTX 3060/PCIe/SSE2 \u00B7 WebGL 1 and 2 \u00B7 display 144 Hz"},
        {{"always", "DMABuf (Supported buffers: Shared Memory)", "llvmpipe (LLVM 15.0.6, 256 bits)", true, false,
          59.951},
         "graphics: hardware acceleration always \u00B7 renderer DMABuf (Supported buffers: Shared Memory) "
         "\u00B7 GL renderer llvmpipe (LLVM 15.0.6, 256 bits) (on the CPU) \u00B7 WebGL 1 only \u00B7 display 59.95 Hz"},
        {{"never", "", "", false, false, std::nullopt},
         "graphics: hardware acceleration never (the page is drawn on the CPU) \u00B7 renderer none \u00B7 GL "
         "renderer none \u00B7 no WebGL \u00B7 display refresh rate unknown"},
        {{"", "", "SwiftShader Device", false, true, 60.0},
         "graphics: hardware acceleration unknown \u00B7 renderer none \u00B7 GL renderer SwiftShader Device (on the "
         "CPU) \u00B7 WebGL 2 only \u00B7 display 60 Hz"},
    };
    for (const auto& c : cases) EXPECT_EQ(GraphicsLine::text(c.report), c.line);
}

TEST(GraphicsLine, OnceAfterTheFirstLoadAndInDebugModeOnly)
{
    for (const char* debug : {"1", "0"}) {
        SCOPED_TRACE(debug);
        AppDelegateFixture f(debug);
        testing::internal::CaptureStdout();
        f.launch();
        auto& view = *f.platform.fakeEngine.view;
        // The pointer from lock() ends with this statement, so the reference relies on another
        // owner keeping the delegate alive.
        auto& delegate = *view.delegate.lock();
        delegate.didFinishNavigation();
        // Not at the load itself: the game's start comes first.
        EXPECT_TRUE(f.journal().startingWith("view.reportGraphics").empty());
        f.platform.fakeToolkit.advance(GraphicsLine::delaySeconds);
        // A second finished load, again followed by the full delay, must not ask again: the count
        // below stays at one.
        delegate.didFinishNavigation();
        f.platform.fakeToolkit.advance(GraphicsLine::delaySeconds);
        view.answerGraphics({"always", "DMABuf", "llvmpipe", true, true, 60.0});
        const std::string out = testing::internal::GetCapturedStdout();
        const bool on = std::string(debug) == "1";
        EXPECT_EQ(f.journal().startingWith("view.reportGraphics").size(), on ? 1u : 0u);
        EXPECT_EQ(out.find("[native] graphics: hardware acceleration always \u00B7 renderer DMABuf") != std::string::npos,
                  on)
            << out;
    }
}

} // namespace
