#pragma once
// The shell's log lines: "[native] " + message on standard output (flushed per
// line) or, for errors, on standard error (each line written whole).
#include <string>
#include <string_view>

namespace Log {

// Every line is one line whatever its text: line feeds, carriage returns and
// the other control characters (C0 but tab, DEL, C1) are written as escapes
// ("\n", "\r", "\u001b"), and bytes that are not UTF-8 (a lone surrogate
// among them) as U+FFFD, so a page can neither forge a line nor send terminal
// escape sequences. Other text, all printable Unicode, is unchanged.
std::string oneLine(std::string_view text);

void line(std::string_view message, bool error = false);

// A line exactly as given plus a line feed, without the "[native] " prefix
// (the page's own "[game] " lines).
void raw(std::string_view text, bool error);

} // namespace Log
