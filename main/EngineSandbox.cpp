/*
 * Settles whether the web engine runs without its sandbox: decide weighs the two environment
 * variables and consults the probe only if neither gives an answer, and apply publishes the
 * outcome.
 */
#include "main/EngineSandbox.h"

#include "main/Environment.h"
#include "main/Log.h"

namespace EngineSandbox {

Decision decide(const std::optional<std::string>& choice, bool engineVariableSet, const Probe& probe)
{
    if (engineVariableSet || choice == "1") return {};
    if (choice == "0") return {true, std::nullopt};
    const auto refusal = probe();
    if (!refusal) return {};
    return {true, "the system does not allow the web engine's sandbox (" + *refusal + "); the game runs without it"};
}

// Runs decide with a probe that merely records being called, so this answer cannot drift from the
// rules apply follows.
bool wantsProbe()
{
    bool probed = false;
    decide(Environment::value(choiceVariable), Environment::value(engineOffVariable).has_value(),
           [&]() -> std::optional<std::string> {
        probed = true;
        return std::nullopt;
    });
    return probed;
}

void apply(const Probe& probe)
{
    const Decision decision =
        decide(Environment::value(choiceVariable), Environment::value(engineOffVariable).has_value(), probe);
    if (decision.turnOff) Environment::publish(engineOffVariable, "1");
    if (decision.notice) Log::line(*decision.notice, true);
}

} // namespace EngineSandbox
