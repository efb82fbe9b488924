#pragma once
// The process that outlives the shell during an update: it waits for the
// shell to exit, swaps the staged copy in (see UpdateSwap), starts the new
// version on trial and keeps the old copy until the new one has proved
// itself. A version that exits with an error or crashes before it reached
// "ready", or soon after, or that is not ready in time, is rolled back with a
// note for the old version; a clean exit (the player quit, or handed over to
// a running copy) confirms it as "ready" does.
#include <string>
#include <string_view>

namespace UpdateTrial {

// The command-line switch that runs the trial: `korrowan --finish-update JOURNAL`.
inline constexpr std::string_view finishSwitch = "--finish-update";

// The executable inside a bundle.
inline constexpr std::string_view executableName = "korrowan";

struct Timing {
    double confirmSeconds = 60; // drawable time the new version has to reach "ready"
    double settleSeconds = 30;  // how long after "ready" the old copy is kept
    double pollSeconds = 0.3;
};

// Runs the swap of the journal at `journalPath` to its end; the exit status.
int run(const std::string& journalPath, const Timing& timing = {});

// The rollback reason for a trial that ended with wait status `status`.
std::string endReason(int status, bool wasReady);

} // namespace UpdateTrial
