#pragma once
// What every start does first about updates: a swap that a kill or a power
// cut interrupted is finished or undone, so exactly one complete version
// stays, and what earlier updates left beside the bundle is swept.
#include <string>

namespace UpdateRecovery {

enum class Outcome {
    nothing,   // no swap was pending
    leftAlone, // a swap is still running: its own process finishes it
    undone,    // the old copy is back at the bundle's path: start it instead of this process
    committed, // the new version had proved itself: its old copy is gone
};

Outcome recover(const std::string& bundle);

// Removes what earlier updates left beside `bundle` that no running process owns.
void sweep(const std::string& bundle);

} // namespace UpdateRecovery
