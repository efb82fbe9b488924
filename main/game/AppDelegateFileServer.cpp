// The loopback file server that large game files and media are loaded from.
#include <filesystem>
#include <variant>

#include "main/app/AppDelegate.h"
#include "main/common/Environment.h"
#include "main/game/GameFileServer.h"
#include "main/game/GameFiles.h"
#include "main/common/Log.h"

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
    // The web process has another working folder, so it gets the folder as an
    // absolute path; nothing here looks inside it.
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(root, error).lexically_normal();
    std::string absoluteRoot = folder.string();
    while (absoluteRoot.size() > 1 && absoluteRoot.back() == '/') absoluteRoot.pop_back();
    configuration.fastRoute = platform::WebViewConfiguration::FastRoute{
        fileServer->port(), handler->secret(), platform::FastRouteRule{absoluteRoot, GameFiles::mediaExtensions()}};
}
