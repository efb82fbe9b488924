#pragma once
// The web engine's sandbox where the system refuses it: the game starts
// without it rather than not at all.
#include <functional>
#include <optional>
#include <string>

namespace EngineSandbox {

// "0" keeps the sandbox off and "1" on, both without a probe.
inline constexpr const char* choiceVariable = "VESK_WEB_SANDBOX";
// The engine's own switch; set by the player, it is left alone.
inline constexpr const char* engineOffVariable = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";

// None when the sandbox can start, else why not in the sandbox tool's words;
// waits for the answer.
using Probe = std::function<std::optional<std::string>()>;

struct Decision {
    bool turnOff = false;
    // The one error line to log (without the "[native] " prefix).
    std::optional<std::string> notice;
};

// Whether neither VESK_WEB_SANDBOX (`choice`) nor the engine's own variable
// has decided, so only a probe can.
bool needsProbe(const std::optional<std::string>& choice, bool engineVariableSet);

// The probe runs only when needsProbe.
Decision decide(const std::optional<std::string>& choice, bool engineVariableSet, const Probe& probe);

// Whether this process's environment leaves the decision to a probe, which
// can then start early and run beside the toolkit's own start.
bool wantsProbe();

// Before the engine's first use: decides on this process's environment, sets
// the engine's switch (safely beside running threads) and logs.
void apply(const Probe& probe);

} // namespace EngineSandbox
