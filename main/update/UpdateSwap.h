#pragma once
// The file-system steps of replacing the bundle with a staged new copy, each
// one that either happened or did not: the staged tree is flushed to disk,
// then the two folders trade places in one step, so the bundle's path always
// holds a complete copy. Undoing trades them back. The journal says how far
// it got; the folders' identities say whether the trade happened.
#include <optional>
#include <string>

#include "main/update/UpdateJournal.h"

namespace UpdateSwap {

// Flushes the staged copy and trades it with the bundle; the error says why not
// (the bundle is then as it was).
std::optional<std::string> exchange(const UpdateJournal& journal);

// True when the bundle's path holds the new copy.
bool exchanged(const UpdateJournal& journal);

// Puts the old copy back at the bundle's path when the new one is there (or
// when the path is empty after an interrupted fallback); the error says why not.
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
// confirmation files and, last, the journal at `journalPath`.
void clear(const UpdateJournal& journal, const std::string& journalPath);

} // namespace UpdateSwap
