// The page asks for dialogs and permissions; the game keeps running either way.
#include "main/app/AppDelegate.h"
#include "main/common/Log.h"
#include "main/app/PagePrompts.h"

platform::PageDialogAnswer AppDelegate::answerPageDialog(const platform::PageDialog& dialog)
{
    const platform::PageDialogAnswer answer = PagePrompts::answer(dialog);
    if (debug) Log::line("page dialog suppressed: " + PagePrompts::describe(dialog, answer));
    return answer;
}

bool AppDelegate::decidePermission(platform::PermissionKind kind)
{
    const bool allowed = PagePrompts::allows(kind);
    if (debug) Log::line(std::string("page permission ") + (allowed ? "granted: " : "denied: ") + PagePrompts::describe(kind));
    return allowed;
}
