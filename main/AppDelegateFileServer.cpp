// The loopback file server that large game files can be loaded from.
#include <variant>

#include "main/AppDelegate.h"
#include "main/Environment.h"
#include "main/GameFileServer.h"
#include "main/GameFiles.h"
#include "main/Log.h"

void AppDelegate::startFileServer()
{
    if (Environment::flag("VESK_NO_FILE_SERVER")) return;
    auto handler = std::make_shared<GameFileServer>(GameFiles::root(), GameFileServer::newSecret());
    auto started = engine_.startLoopbackServer(handler);
    if (auto* reason = std::get_if<std::string>(&started)) {
        Log::line("file server unavailable, game files stay on vesk:// (" + *reason + ")", true);
        return;
    }
    fileServer = std::move(std::get<std::unique_ptr<platform::LoopbackServer>>(started));
}
