// What the page sent that the shell could not take, each reported on one line.
#include "main/app/AppDelegate.h"
#include "main/common/Log.h"

namespace {

// No single program argument on Linux may be longer (MAX_ARG_STRLEN less the
// terminating zero), so no launcher can hand a longer link to a browser.
constexpr std::size_t longestURL = 128 * 1024 - 1;

} // namespace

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
