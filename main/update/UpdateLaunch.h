#pragma once
// What a start does about updates before anything else: an interrupted swap
// is finished or undone, a swap about to trade the folders is waited for,
// and the copy it leaves at the bundle's path is started instead of this
// process where this one no longer is that copy.
#include <string>

#include "main/update/UpdateSessionLock.h"

namespace UpdateLaunch {

// For a start from the folder `location` with the arguments `argv`; the lock
// to hold for the life of the process. Starts the bundle's executable in
// place of this process where needed, and ends the process when that fails.
UpdateSessionLock::Lock recoverUpdate(const std::string& location, char** argv);

// How long a start waits for a swap that is about to trade the folders
// (the shell it replaces still quitting, or the swap's own first steps).
inline constexpr double pendingSwapSeconds = 60;

} // namespace UpdateLaunch
