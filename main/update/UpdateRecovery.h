#pragma once
// What every start does first about updates: a swap that a kill or a power
// cut interrupted is finished or undone, so exactly one complete version
// stays, and what earlier updates left beside the bundle is swept. It acts
// only on a journal this user wrote whose every path is the bundle or its
// own staging folder: whatever another user puts beside the bundle, nothing
// else is ever moved, removed or run.
#include <optional>
#include <string>

namespace UpdateRecovery {

enum class Outcome {
    nothing,   // no swap was pending, or what one left is dealt with
    leftAlone, // a swap is still running (its own process finishes it), or this one cannot be finished
    pending,   // a swap is about to trade the folders: wait for it (awaitSwap), then start the bundle again
    undone,    // the journal is gone and the bundle's path holds another copy than the one this process
               // runs from (the old copy, put back): start it instead of this process
    committed, // the new version had proved itself: its old copy is gone
};

Outcome recover(const std::string& bundle);

// Waits while a swap of `bundle` is pending (its journal still before the
// exchange while its swap runs, or the folders being traded), for at most
// `seconds`; true when it is no longer pending.
bool awaitSwap(const std::string& bundle, double seconds);

// The bundle whose swap was stopped between two of its renames, when this
// process runs from the copy that swap had put in its staging folder's
// "previous" and nothing is at the bundle's path; none otherwise.
std::optional<std::string> strandedBundle(const std::string& location);

// Removes what earlier updates left beside `bundle` that no running process
// owns and that is recognisably theirs, not only by its name.
void sweep(const std::string& bundle);

} // namespace UpdateRecovery
