#pragma once
// Whether the system can give the web engine an EGL display: without one
// its web process ends the moment it starts (a bare container, a system
// whose GPU driver lacks EGL).
#include <optional>
#include <string>

namespace platform {

// None when an EGL display is there for the engine, else what is missing.
std::optional<std::string> missingEglDriver();

} // namespace platform
