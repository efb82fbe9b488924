#pragma once
// The file-system steps of replacing the bundle with a staged new copy, each
// one that either happened or did not: the staged tree is flushed to disk,
// then the two folders trade places in one step, so the bundle's path always
// holds a complete copy. Undoing trades them back. The journal says how far
// it got; the id inside each copy says which one is where.
//
// Where the file system has no such step, three renames do it, and for a
// moment between two of them the bundle's path is empty: one copy is then at
// the staging folder's "previous", the other at the staged path, and a start
// through the desktop entry runs the first to put the old copy back.
#include <optional>
#include <string>

#include "main/update/UpdateJournal.h"

namespace UpdateSwap {

// Writes the ids into both copies, then creates the journal at `journalPath`
// (never over another swap's); the error says why not, and then neither is left.
std::optional<std::string> begin(const UpdateJournal& journal, const std::string& journalPath);

// Flushes the staged copy and trades it with the bundle; the error says why not
// (the bundle is then as it was).
std::optional<std::string> exchange(const UpdateJournal& journal);

// True when the bundle's path holds the new copy.
bool exchanged(const UpdateJournal& journal);

// Puts the old copy back at the bundle's path, from wherever the swap left it;
// the error says why not. Does nothing when the bundle's path holds neither copy.
std::optional<std::string> undo(const UpdateJournal& journal);

// Copies the save and its backup aside before the new version's first start.
void copySaves(const UpdateJournal& journal);
// Puts the copies back over what the new version may have written.
void restoreSaves(const UpdateJournal& journal);
// Removes the copies.
void dropSaveCopies(const UpdateJournal& journal);
// "<save>.from-<version>": the copy of `file` that `version` wrote.
std::string saveCopyName(const std::string& file, const std::string& version);

// Removes the staging folder (what is not at the bundle's path), the
// confirmation files, the journal at `journalPath` when it is still this
// swap's, and last the id of the copy at the bundle's path.
void clear(const UpdateJournal& journal, const std::string& journalPath);

} // namespace UpdateSwap
