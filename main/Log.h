#pragma once
// The shell's log lines: "[native] " + message on standard output (flushed per
// line) or, for errors, on standard error (each line written whole).
#include <string_view>

namespace Log {

void line(std::string_view message, bool error = false);

// A line exactly as given plus a line feed, without the "[native] " prefix
// (the page's own "[game] " lines).
void raw(std::string_view text, bool error);

} // namespace Log
