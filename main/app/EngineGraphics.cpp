/*
 * Builds the log line and the alert for a missing EGL driver, both from one reason and one package
 * list.
 */
#include "main/app/EngineGraphics.h"

namespace EngineGraphics {

namespace {
// Goes into the middle of two sentences, so it has no capital opening of its own and no final full
// stop.
constexpr const char* packages =
    "Mesa's (Debian and Ubuntu: libegl-mesa0; Fedora: mesa-libEGL; Arch Linux and SteamOS: mesa) or the graphics "
    "card's own driver";
} // namespace

Refusal refusal(const std::string& reason)
{
    return {std::string("the system has no EGL graphics driver, which the web engine needs to draw the game (") +
                reason + "); install " + packages,
            "Korrowan cannot start the game",
            std::string("The web engine that runs the game draws through EGL, and this system has no EGL driver. "
                        "Install ") +
                packages + ", then start Korrowan again."};
}

} // namespace EngineGraphics
