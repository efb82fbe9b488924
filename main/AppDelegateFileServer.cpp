// The loopback file server that large game files can be loaded from.
#include <variant>

#include "main/AppDelegate.h"
#include "main/Environment.h"
#include "main/GameFileServer.h"
#include "main/GameFiles.h"
#include "main/Log.h"

void AppDelegate::startFileServer(platform::WebViewConfiguration& configuration)
{
    // VESK_FILE_SERVER=0 keeps every game file on vesk://, for comparing the two.
    if (Environment::value("VESK_FILE_SERVER") == "0") return;
    const std::string root = GameFiles::root();
    auto handler = std::make_shared<GameFileServer>(root, GameFileServer::newSecret());
    auto started = engine_.startLoopbackServer(handler);
    if (auto* reason = std::get_if<std::string>(&started)) {
        Log::line("file server unavailable, game files stay on vesk:// (" + *reason + ")", true);
        return;
    }
    fileServer = std::move(std::get<std::unique_ptr<platform::LoopbackServer>>(started));
    configuration.fastRoute = platform::WebViewConfiguration::FastRoute{fileServer->port(), handler->secret(),
                                                                        GameFileServer::routedFiles(root)};
}
