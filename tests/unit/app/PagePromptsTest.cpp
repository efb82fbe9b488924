// The page's dialogs never wait for the player and its permission requests are refused.
#include <gtest/gtest.h>

#include "main/app/PagePrompts.h"
#include "tests/unit/app/AppDelegateFixture.h"

namespace {

using platform::PageDialogKind;
using platform::PermissionKind;

TEST(PagePrompts, DialogsAreAnsweredAtOnceWithALineInDebugMode)
{
    // The answer depends on the kind alone. Only beforeUnload is confirmed; every other kind gets
    // what the player's refusal would give. The two choosers carry no message, so their lines end
    // without a colon and text.
    const struct {
        PageDialogKind kind;
        std::string message;
        bool confirmed;
        std::string line;
    } cases[] = {
        {PageDialogKind::alert, "hello from the page", false, "alert: hello from the page"},
        {PageDialogKind::confirm, "Quit?", false, "confirm, answered false: Quit?"},
        {PageDialogKind::prompt, "Name?", false, "prompt, answered null: Name?"},
        // Leaving is never questioned: a reload after a crash and a quit must go on.
        {PageDialogKind::beforeUnload, "Leave?", true, "leave-page question, answered leave: Leave?"},
        {PageDialogKind::fileChooser, "", false, "file chooser, cancelled"},
        {PageDialogKind::colorChooser, "", false, "colour chooser, cancelled"},
        // The page's text is one escaped line, never a forged one.
        {PageDialogKind::alert, "a\n[native] b\x1b[2J", false, "alert: a\\n[native] b\\u001b[2J"},
    };
    for (const auto& c : cases) {
        // Null leaves debug mode unset, where the same answer must come without a line. The cast
        // is needed because a braced list of a string literal and a bare nullptr has no common
        // type to deduce.
        for (const char* debug : {"1", static_cast<const char*>(nullptr)}) {
            AppDelegateFixture f(debug);
            platform::PageDialogAnswer answer;
            const auto o = afterLaunch(f, [&] { answer = f.platform.fakeEngine.view->askDialog({c.kind, c.message}); });
            EXPECT_EQ(answer.confirmed, c.confirmed);
            // No text at all, as opposed to an empty one, is what lets a prompt report null to the
            // page.
            EXPECT_EQ(answer.text, std::nullopt);
            // The whole output is compared, so a message holding a newline would fail here if it
            // were written raw.
            EXPECT_EQ(o.out, debug ? "[native] page dialog suppressed: " + c.line + "\n" : "");
            EXPECT_EQ(o.err, "");
        }
    }
}

TEST(PagePrompts, EveryPermissionIsDenied)
{
    const struct {
        PermissionKind kind;
        std::string name;
    } cases[] = {
        {PermissionKind::notifications, "notifications"},
        {PermissionKind::geolocation, "geolocation"},
        {PermissionKind::camera, "camera"},
        {PermissionKind::microphone, "microphone"},
        {PermissionKind::cameraAndMicrophone, "camera and microphone"},
        {PermissionKind::screenCapture, "screen capture"},
        {PermissionKind::mediaDeviceList, "media device list"},
        {PermissionKind::clipboard, "clipboard"},
        {PermissionKind::storageAccess, "storage access"},
        // The shell captures the mouse itself; the engine's lock would fight it.
        {PermissionKind::pointerLock, "pointer lock"},
        {PermissionKind::mediaKeySystem, "media key system"},
        {PermissionKind::other, "other"},
    };
    for (const auto& c : cases) {
        // The rule is asked directly first, then once more through the view, which also proves
        // that the delegate is wired to it and logs the refusal.
        EXPECT_FALSE(PagePrompts::allows(c.kind)) << c.name;
        AppDelegateFixture f("1");
        // Starts as true so that a request that is never answered fails the test instead of
        // passing as a refusal.
        bool granted = true;
        const auto o = afterLaunch(f, [&] { granted = f.platform.fakeEngine.view->askPermission(c.kind); });
        EXPECT_FALSE(granted);
        EXPECT_EQ(o.out, "[native] page permission denied: " + c.name + "\n");
    }
}

} // namespace
