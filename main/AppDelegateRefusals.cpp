// What the page sent that the shell could not take, each reported on one line.
#include "main/AppDelegate.h"
#include "main/Log.h"

namespace {

// No single program argument on Linux may be longer (MAX_ARG_STRLEN less the
// terminating zero), so no launcher can hand a longer link to a browser.
constexpr std::size_t longestURL = 128 * 1024 - 1;

} // namespace

void AppDelegate::refuse(const std::optional<std::string>& command, const std::string& reason)
{
    // A save has one fixed refusal text; the engine's own words help a game maker only.
    if (command == "save") {
        Log::line("save ignored: no json string", true);
        if (debug) Log::line("save: the engine says: " + reason, true);
        return;
    }
    if (command) Log::line(*command + " ignored: " + reason, true);
    else Log::line("bridge message ignored: " + reason, true);
}

void AppDelegate::leftOut(const std::optional<std::string>& command, const std::string& where)
{
    // Only a save keeps what the page sent; the page's own JSON.stringify drops
    // undefined members the same way, but a BigInt lost on disk deserves a word.
    if (command == "save" && where.rfind("json", 0) == 0)
        Log::line("save: " + where + " left out (undefined or a BigInt has no JSON form)", true);
}

void AppDelegate::launchURL(const std::string& url)
{
    if (url.size() > longestURL) {
        Log::line("openURL failed: the link is too long to open (" + std::to_string(url.size()) + " bytes, limit " +
                      std::to_string(longestURL) + ")",
                  true);
        return;
    }
    toolkit_.launchURL(url, [](std::optional<std::string> failure) {
        if (failure) Log::line("openURL failed: " + *failure, true);
    });
}
