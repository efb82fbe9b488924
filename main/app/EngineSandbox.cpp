/*
 * Turns the player's variable, the engine's own switch and, if neither decides, a probe's answer
 * into one decision, then publishes and logs it.
 */
#include "main/app/EngineSandbox.h"

#include "main/common/Environment.h"
#include "main/common/Log.h"

namespace EngineSandbox {

bool needsProbe(const std::optional<std::string>& choice, bool engineVariableSet)
{
    // Any other value, such as "yes" or an empty one, counts as no choice and leads to the probe.
    return !engineVariableSet && choice != "0" && choice != "1";
}

Decision decide(const std::optional<std::string>& choice, bool engineVariableSet, const Probe& probe)
{
    // The engine's variable outranks the choice: with it set, even "0" changes nothing here.
    if (!needsProbe(choice, engineVariableSet)) return {choice == "0" && !engineVariableSet, std::nullopt};
    const auto refusal = probe();
    if (!refusal) return {};
    return {true, "the system does not allow the web engine's sandbox (" + *refusal + "); the game runs without it"};
}

bool wantsProbe()
{
    return needsProbe(Environment::value(choiceVariable), Environment::value(engineOffVariable).has_value());
}

void apply(const Probe& probe)
{
    const Decision decision =
        decide(Environment::value(choiceVariable), Environment::value(engineOffVariable).has_value(), probe);
    if (decision.turnOff) Environment::publishForEngine(engineOffVariable, "1");
    if (decision.notice) Log::line(*decision.notice, true);
}

} // namespace EngineSandbox
