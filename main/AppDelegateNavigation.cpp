// The web view only ever shows the game; web links go to the user's browser.
#include <array>
#include <string_view>

#include "main/AppDelegate.h"
#include "main/Log.h"

namespace {

constexpr std::array<std::string_view, 4> allowedSchemes{"vesk", "about", "blob", "data"};

bool isAllowed(const std::optional<std::string>& scheme)
{
    if (!scheme) return false;
    for (const auto allowed : allowedSchemes)
        if (*scheme == allowed) return true;
    return false;
}

} // namespace

platform::NavigationPolicy AppDelegate::decidePolicy(const platform::NavigationAction& action)
{
    if (!action.url) return platform::NavigationPolicy::allow;
    if (isAllowed(action.scheme)) return platform::NavigationPolicy::allow;
    // Only a link the player clicked leaves for the browser; scripted redirects stay silent.
    if (action.scheme == "https" && action.linkActivated) toolkit_.openURL(*action.url);
    return platform::NavigationPolicy::cancel;
}

void AppDelegate::newWindowRequested(const platform::NavigationAction& action)
{
    if (action.url && action.scheme == "https") toolkit_.openURL(*action.url);
}

void AppDelegate::didFinishNavigation()
{
    if (window && webView) window->makeFirstResponder(*webView);
    if (!gameVisible) send("pause");
}

void AppDelegate::didFailNavigation(const std::string& description, bool provisional)
{
    Log::line((provisional ? "loading failed: " : "navigation failed: ") + description, true);
}

void AppDelegate::webContentProcessDidTerminate()
{
    Log::line("web content process ended; reloading", true);
    if (!webView) return;
    // The reloaded page must start from the newest save.
    installUserScripts(webView->userContent());
    loadStartPage();
}
