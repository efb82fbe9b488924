#pragma once
// Whether the web engine's sandbox can start on this system.
#include <optional>
#include <string>

namespace platform {

// Starts the engine's sandbox tool the way the engine does for its first
// process and waits for it: none when it started, else the tool's own message
// (its last line on standard error, or how it ended).
std::optional<std::string> probeWebSandbox();

} // namespace platform
