/*
 * Settles page dialogs and permission requests by fixed rules, without asking the player, and
 * words each outcome for the debug log. The two describe() overloads only produce text; they
 * decide nothing.
 */
#include "main/app/PagePrompts.h"

namespace PagePrompts {

using platform::PageDialogKind;
using platform::PermissionKind;

platform::PageDialogAnswer answer(const platform::PageDialog& dialog)
{
    // Every kind but beforeUnload gets the default-constructed answer, whatever its message says.
    platform::PageDialogAnswer out;
    // A page must never keep the player from quitting or a reload from recovering.
    if (dialog.kind == PageDialogKind::beforeUnload) out.confirmed = true;
    return out;
}

// The kind is ignored: every permission is refused, pointer lock included.
bool allows(PermissionKind) { return false; }

std::string describe(const platform::PageDialog& dialog, const platform::PageDialogAnswer& answer)
{
    std::string what;
    // There is no default case, so a compiler can warn when a new kind has no wording; until then
    // such a kind would leave `what` empty.
    switch (dialog.kind) {
    case PageDialogKind::alert: what = "alert"; break;
    case PageDialogKind::confirm: what = std::string("confirm, answered ") + (answer.confirmed ? "true" : "false"); break;
    // Quotes set an empty reply, shown as "", apart from no reply at all, shown as null.
    case PageDialogKind::prompt: what = "prompt, answered " + (answer.text ? "\"" + *answer.text + "\"" : "null"); break;
    case PageDialogKind::beforeUnload:
        what = std::string("leave-page question, answered ") + (answer.confirmed ? "leave" : "stay");
        break;
    // From here on the wording is fixed and does not look at `answer`, so it has to be kept in
    // step with what answer() returns.
    case PageDialogKind::fileChooser: what = "file chooser, cancelled"; break;
    case PageDialogKind::colorChooser: what = "colour chooser, cancelled"; break;
    case PageDialogKind::print: what = "print, refused"; break;
    case PageDialogKind::authentication: what = "login, cancelled"; break;
    case PageDialogKind::download: what = "download, cancelled"; break;
    }
    // A confirm with the message "Sure?" answered false reads "confirm, answered false: Sure?".
    return what + (dialog.message.empty() ? "" : ": " + dialog.message);
}

std::string describe(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::notifications: return "notifications";
    case PermissionKind::geolocation: return "geolocation";
    case PermissionKind::camera: return "camera";
    case PermissionKind::microphone: return "microphone";
    case PermissionKind::cameraAndMicrophone: return "camera and microphone";
    case PermissionKind::screenCapture: return "screen capture";
    case PermissionKind::mediaDeviceList: return "media device list";
    case PermissionKind::clipboard: return "clipboard";
    case PermissionKind::storageAccess: return "storage access";
    case PermissionKind::pointerLock: return "pointer lock";
    case PermissionKind::mediaKeySystem: return "media key system";
    case PermissionKind::other: break;
    }
    // Reached by `other` and by any value without a case above.
    return "other";
}

} // namespace PagePrompts
