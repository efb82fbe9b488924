/*
 * Checks what is decided before the web engine starts and how the decision reaches it.
 * EngineSandbox::decide() weighs an engine variable, the player's choice and, failing both, a
 * probe that may refuse the sandbox. EngineGate runs a settling step once, ahead of the first call
 * that reaches the engine. Environment then publishes variables, replacing old values and keeping
 * a list of the names meant for the engine alone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>
#include <unistd.h>

#include "main/app/EngineGate.h"
#include "main/app/EngineSandbox.h"
#include "main/common/Environment.h"
#include "tests/double/FakePlatform.h"
#include "tests/double/ScopedEnvironment.h"

namespace {

constexpr const char* uidMap = "bwrap: setting up uid map: Permission denied";

} // namespace

TEST(EngineSandbox, ProbesOnlyWhenNothingDecidedAndTurnsOffOnlyOnARefusal)
{
    // An empty refusal means that the probe succeeded. The rows fix the order of precedence: the
    // engine variable, then "1" or "0", then the probe. With "1" the refusal stays unseen because
    // the probe does not run; with "0" the sandbox is turned off without a notice, since the
    // player asked for it.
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
        // The probe is passed as a function so that it costs nothing unless it is needed; the flag
        // records whether it was called.
        const auto decision = EngineSandbox::decide(c.choice, c.engineVariableSet, [&] {
            probed = true;
            return c.refusal;
        });
        const std::string label = c.choice.value_or("(unset)") + (c.engineVariableSet ? " engine-set" : "");
        EXPECT_EQ(probed, c.probed) << label;
        EXPECT_EQ(decision.turnOff, c.turnOff) << label;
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

TEST(EngineGate, SettlesTheEngineOnceBeforeItsFirstUseWhicheverCallComesFirst)
{
    fake::Journal journal;
    fake::FakeEngine engine(journal);
    int settled = 0;
    EngineGate gate(engine, [&] {
        // Runs inside the settling step, when an engine call made too early would already have
        // left its line in the journal.
        EXPECT_TRUE(journal.lines.empty()) << "the engine was used before it was settled";
        ++settled;
    });
    // Creating the gate settles nothing; that waits for the first of the three calls below.
    EXPECT_EQ(settled, 0);
    gate.startLoopbackServer(nullptr);
    gate.createUserContent();
    gate.createWebView({});
    EXPECT_EQ(settled, 1);
}

TEST(Environment, APublishedVariableReplacesAnyEarlierValue)
{
    ScopedEnvironment clean("VESK_TEST_PUBLISHED", "old");
    Environment::publish("VESK_TEST_PUBLISHED", "new");
    EXPECT_STREQ(std::getenv("VESK_TEST_PUBLISHED"), "new");
    int count = 0;
    // getenv() returns a single match and would hide a duplicate entry, so the entries are counted
    // directly. The "=" in the prefix keeps longer names out of the count.
    for (char** entry = environ; *entry; ++entry)
        if (std::string_view(*entry).starts_with("VESK_TEST_PUBLISHED=")) ++count;
    EXPECT_EQ(count, 1);
    // A name that only starts like it is another variable.
    ScopedEnvironment longer("VESK_TEST_PUBLISHED_TOO", "kept");
    Environment::publish("VESK_TEST_PUBLISHED", "newer");
    EXPECT_STREQ(std::getenv("VESK_TEST_PUBLISHED_TOO"), "kept");
    EXPECT_STREQ(std::getenv("VESK_TEST_PUBLISHED"), "newer");
}

TEST(Environment, AVariableForTheEngineAloneIsNamedOnceInTheList)
{
    ScopedEnvironment list("VESK_ENGINE_ONLY", nullptr);
    ScopedEnvironment a("VESK_TEST_ENGINE_A", nullptr);
    ScopedEnvironment b("VESK_TEST_ENGINE_AB", nullptr);
    // The longer name goes first on purpose: VESK_TEST_ENGINE_A is a prefix of it, so a plain
    // substring search would take it as already listed and leave it out.
    Environment::publishForEngine("VESK_TEST_ENGINE_AB", "1");
    Environment::publishForEngine("VESK_TEST_ENGINE_A", "1");
    // Publishing again changes the value to "2" but must not add the name a second time.
    Environment::publishForEngine("VESK_TEST_ENGINE_A", "2");
    EXPECT_STREQ(std::getenv("VESK_TEST_ENGINE_A"), "2");
    EXPECT_STREQ(std::getenv("VESK_ENGINE_ONLY"), "VESK_TEST_ENGINE_AB:VESK_TEST_ENGINE_A");
}
