#include "main/update/UpdateLaunch.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "main/common/Environment.h"
#include "main/common/Log.h"
#include "main/update/UpdateRecovery.h"
#include "main/update/UpdateRollback.h"
#include "main/update/UpdateTrial.h"

namespace UpdateLaunch {
namespace {

[[noreturn]] void startInstead(const std::string& bundle, char** argv)
{
    const std::string executable = bundle + "/" + std::string(UpdateTrial::executableName);
    ::execv(executable.c_str(), argv);
    Log::line("update: could not start " + executable + ": " + std::strerror(errno), true);
    ::_exit(1);
}

} // namespace

UpdateSessionLock::Lock recoverUpdate(const std::string& location, char** argv)
{
    // The version on trial leaves the journal to the swap that runs it.
    if (Environment::value(UpdateRollback::confirmVariable)) return UpdateSessionLock::share(location);
    if (!(location.size() > 4 && location.ends_with(".app"))) {
        // Started through the desktop entry while a swap's renames left the bundle's path empty.
        if (const auto bundle = UpdateRecovery::strandedBundle(location))
            if (UpdateRecovery::recover(*bundle) == UpdateRecovery::Outcome::undone) startInstead(*bundle, argv);
        return {};
    }
    // Taken before the journal is read: a swap that starts meanwhile waits for this process.
    auto lock = UpdateSessionLock::share(location);
    const auto outcome = lock.state == UpdateSessionLock::Lock::busy ? UpdateRecovery::Outcome::pending
                                                                     : UpdateRecovery::recover(location);
    if (outcome == UpdateRecovery::Outcome::undone) startInstead(location, argv);
    if (outcome != UpdateRecovery::Outcome::pending) return lock;
    // Run now, this would be the copy the swap moves away and removes.
    lock = {};
    Log::line("update: waiting for the update to finish");
    if (UpdateRecovery::awaitSwap(location, pendingSwapSeconds)) startInstead(location, argv);
    // Still waiting for a window of the old version to close: this start is one more.
    return UpdateSessionLock::share(location);
}

} // namespace UpdateLaunch
