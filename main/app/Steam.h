#pragma once
// Started by Steam: Steam updates the game's depot itself, and its Game Mode
// compositor (the Steam Deck's) shows one window full screen.
#include <optional>
#include <string>

namespace Steam {

// Steam names the game it starts in SteamAppId or SteamGameId.
bool launchedBy(const std::optional<std::string>& appId, const std::optional<std::string>& gameId);
bool launched();

// XDG_CURRENT_DESKTOP (a colon-separated list) names gamescope.
bool gameModeIn(const std::optional<std::string>& currentDesktop);
bool gameMode();

} // namespace Steam
