#pragma once
// The debug log's line on how the engine draws the game, so a player's log
// shows a session drawn on the CPU, or one held to a slow display, at a glance.
#include <string>

#include "platform/WebEngine.h"

namespace GraphicsLine {

// How long after the first load the report is asked for, out of the game's start.
inline constexpr double delaySeconds = 2;

std::string text(const platform::GraphicsReport& report);

} // namespace GraphicsLine
