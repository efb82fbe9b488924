/*
 * Runs EngineSandbox::decide through a table of inputs and checks what it returns and whether it
 * called the probe it was given. The probe is a lambda that yields a refusal text or nothing, so
 * no real sandbox tool runs. A second test pins the exact wording of the notice built from a
 * refusal.
 */
#include <gtest/gtest.h>

#include "main/EngineSandbox.h"

namespace {

constexpr const char* uidMap = "bwrap: setting up uid map: Permission denied";

} // namespace

TEST(EngineSandbox, ProbesOnlyWhenNothingDecidedAndTurnsOffOnlyOnARefusal)
{
    const struct {
        std::optional<std::string> choice;
        bool engineVariableSet;
        std::optional<std::string> refusal;
        bool probed;
        bool turnOff;
        bool notice;
    } cases[] = {
        {std::nullopt, false, std::nullopt, true, false, false},
        {std::nullopt, false, uidMap, true, true, true},
        // Only the exact values decide; anything else leaves it to the probe.
        {"", false, uidMap, true, true, true},
        {"yes", false, std::nullopt, true, false, false},
        {"1", false, uidMap, false, false, false},
        {"0", false, std::nullopt, false, true, false},
        // The player's own engine switch wins over everything, and costs no probe.
        {std::nullopt, true, uidMap, false, false, false},
        {"0", true, std::nullopt, false, false, false},
    };
    for (const auto& c : cases) {
        bool probed = false;
        // The lambda records that it ran, so a decision that should come without a probe is caught
        // even when its result is right. With choice "1" a refusal is at hand, yet probed stays
        // false and turnOff is false.
        const auto decision = EngineSandbox::decide(c.choice, c.engineVariableSet, [&] {
            probed = true;
            return c.refusal;
        });
        const std::string label = c.choice.value_or("(unset)") + (c.engineVariableSet ? " engine-set" : "");
        EXPECT_EQ(probed, c.probed) << label;
        EXPECT_EQ(decision.turnOff, c.turnOff) << label;
        // A notice belongs to a refusal found by the probe. Choice "0" also turns the sandbox off,
        // but silently.
        EXPECT_EQ(decision.notice.has_value(), c.notice) << label;
    }
}

TEST(EngineSandbox, TheNoticeCarriesTheToolsOwnMessage)
{
    const auto decision = EngineSandbox::decide(std::nullopt, false, [] { return std::string(uidMap); });
    ASSERT_TRUE(decision.notice);
    EXPECT_EQ(*decision.notice, "the system does not allow the web engine's sandbox (bwrap: setting up uid map: "
                                "Permission denied); the game runs without it");
}
