#pragma once
// A system without an EGL driver: the web engine would end its web process
// at once; the player is told what to install instead.
#include <string>

namespace EngineGraphics {

struct Refusal {
    std::string line;  // the error line, without the "[native] " prefix
    std::string title; // the alert
    std::string text;
};

// `reason` is what the EGL check found missing.
Refusal refusal(const std::string& reason);

} // namespace EngineGraphics
