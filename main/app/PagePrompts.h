#pragma once
// What the page gets when it asks for a dialog, a chooser or a permission:
// nothing is ever put over the game, and nothing is granted.
#include <string>

#include "platform/WebEngine.h"

namespace PagePrompts {

// alert returns, confirm is false, prompt is null, leaving the page is never
// questioned, choosers are cancelled.
platform::PageDialogAnswer answer(const platform::PageDialog& dialog);

// Whether the page may have it. No game needs any: the shell itself gives
// the mouse capture, the saves and the audio the game uses.
bool allows(platform::PermissionKind kind);

// For the debug lines, e.g. "confirm, answered false: Quit?" and "camera".
std::string describe(const platform::PageDialog& dialog, const platform::PageDialogAnswer& answer);
std::string describe(platform::PermissionKind kind);

} // namespace PagePrompts
