#pragma once
// An installed update proves itself: the new version confirms its first
// "ready" to the swap script, which otherwise puts the old version back and
// leaves it a note saying which version was rolled back and why.
#include <optional>
#include <string>

namespace UpdateRollback {

// Set by the swap script for the new version only: the file its first "ready" writes.
inline constexpr const char* confirmVariable = "VESK_UPDATE_CONFIRM";

// The note beside the bundle at `bundle`.
std::string notePath(const std::string& bundle);

// The file the new version's first "ready" writes: hidden beside the bundle,
// where only its owner writes (in the shared temporary folder another user
// could create it first and force a rollback).
std::string markerPath(const std::string& bundle);

struct Note {
    std::string version; // the version that was rolled back
    std::string reason;
};

// The note's text: the reason on the first line, the version on the second.
std::optional<Note> parseNote(const std::string& text);

// Reads the note left beside `bundle` and removes it; none when there is none
// or it is not a small regular file of this user's.
std::optional<Note> takeNote(const std::string& bundle);

// Tells the swap waiting on `marker` that this process reached "ready":
// the marker, created anew (never through a link), holds the process id.
void confirm(const std::string& marker);

// True when `marker` is a file of this user holding `pid`.
bool confirmedBy(const std::string& marker, long pid);
// True when `marker` is a file of this user holding any process id.
bool markerHasPid(const std::string& marker);

// Beside the marker while the new version's window cannot draw: its clock stops meanwhile.
std::string pausePath(const std::string& marker);
// Creates (holding this process id) or removes the pause file of `marker`.
void setPaused(const std::string& marker, bool paused);

} // namespace UpdateRollback
