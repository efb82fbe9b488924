/*
 * Checks two pure decisions made from environment values passed in as optionals, so no real
 * variable is touched: whether Steam started the game, and whether the desktop is its game mode.
 */
#include <gtest/gtest.h>

#include "main/app/Steam.h"

TEST(Steam, TheGameItStartsIsNamedInTheEnvironment)
{
    // One non-empty value of the two is enough, and its content doesn't matter: even "0" counts.
    const struct {
        std::optional<std::string> appId, gameId;
        bool launched;
    } cases[] = {
        {std::nullopt, std::nullopt, false}, {"", "", false},       {"1234560", std::nullopt, true},
        {std::nullopt, "1234560", true},     {"", "16327264", true}, {"0", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.appId.value_or("(unset)") + " / " + c.gameId.value_or("(unset)"));
        EXPECT_EQ(Steam::launchedBy(c.appId, c.gameId), c.launched);
    }
}

TEST(Steam, GameModeIsGamescopeAmongTheCurrentDesktops)
{
    // The value is a colon-separated list whose entries must match whole, in any case:
    // "GNOME:gamescope" and "gamescope:" match, "gamescopex" doesn't.
    const struct {
        std::optional<std::string> desktop;
        bool gameMode;
    } cases[] = {
        {std::nullopt, false},   {"", false},           {"gamescope", true}, {"KDE", false},
        {"GNOME:gamescope", true}, {"Gamescope", true}, {"gamescopex", false}, {"gamescope:", true},
        {"notgamescope", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop.value_or("(unset)"));
        EXPECT_EQ(Steam::gameModeIn(c.desktop), c.gameMode);
    }
}
