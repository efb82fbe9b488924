// Every quit asks the page for a last save and holds the quit briefly for it.
#include "main/app/AppDelegate.h"

namespace {
constexpr double flushWaitSeconds = 0.2;
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() { return true; }

platform::TerminateReply AppDelegate::applicationShouldTerminate()
{
    // An open alert's nested loop would hold the quit, and a half-done update would stay on disk.
    if (updater) updater->quit();
    // A second request while the first waits ends at once.
    if (terminating || !webView) return platform::TerminateReply::now;
    terminating = true;
    send("flushSave");
    platform::Toolkit& toolkit = toolkit_;
    // The page's answering "save" arrives on the main loop during the wait.
    quitTimer_ = toolkit_.schedule(flushWaitSeconds, [&toolkit] { toolkit.replyToShouldTerminate(true); });
    return platform::TerminateReply::later;
}

void AppDelegate::applicationWillTerminate()
{
    mouse().release(false);
    // Some pads keep rumbling after the program that started it has gone.
    if (gamepadFeed_) gamepadFeed_->stopRumble();
    if (updater) updater->quit();
    if (!terminating && webView) {
        send("flushSave");
        toolkit_.runFor(flushWaitSeconds);
    }
    // Every save posted before the quit, the flush's answer too, is on disk before the process ends.
    finishSaves();
}
