#pragma once
// Where the shell's error lines end up, said to a player who never saw a terminal.
#include <string>
#include <string_view>

namespace LogLocation {

// `target` is what standard error is open on (a path, or "pipe:[...]" and the
// like); `journal` that it is the system journal's stream.
std::string describe(std::string_view target, bool journal);

// The same for this process's standard error.
std::string current();

} // namespace LogLocation
