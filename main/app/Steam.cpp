/*
 * Judges from environment variables how the game was started. launched() and gameMode() feed the
 * process's own values to the functions that hold the logic.
 */
#include "main/app/Steam.h"

#include <string_view>

#include "main/common/Environment.h"

namespace Steam {

bool launchedBy(const std::optional<std::string>& appId, const std::optional<std::string>& gameId)
{
    return (appId && !appId->empty()) || (gameId && !gameId->empty());
}

bool launched() { return launchedBy(Environment::value("SteamAppId"), Environment::value("SteamGameId")); }

bool gameModeIn(const std::optional<std::string>& currentDesktop)
{
    if (!currentDesktop) return false;
    std::string_view rest = *currentDesktop;
    while (true) {
        const auto colon = rest.find(':');
        const std::string_view name = rest.substr(0, colon);
        // The length check keeps name[i] in range and rejects longer names that merely start
        // alike. Setting bit 0x20 lowers ASCII capitals: 'G' (0x47) becomes 'g' (0x67).
        if (name.size() == 9) {
            bool same = true;
            for (std::size_t i = 0; i < 9; ++i)
                if ((name[i] | 0x20) != "gamescope"[i]) same = false;
            if (same) return true;
        }
        if (colon == std::string_view::npos) return false;
        // "KDE:gamescope" loses four characters here, leaving "gamescope".
        rest.remove_prefix(colon + 1);
    }
}

bool gameMode() { return gameModeIn(Environment::value("XDG_CURRENT_DESKTOP")); }

} // namespace Steam
