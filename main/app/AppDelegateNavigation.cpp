// The web view only ever shows the game; web links go to the user's browser.
#include <array>
#include <string_view>

#include "main/app/AppDelegate.h"
#include "main/app/GraphicsLine.h"
#include "main/common/Log.h"
#include "main/app/LogLocation.h"

namespace {

constexpr std::array<std::string_view, 4> allowedSchemes{"vesk", "about", "blob", "data"};
// Deaths in a row before the game's first load that end the retries.
constexpr int startAttempts = 3;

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
    if (!action.url || isAllowed(action.scheme)) {
        // Every load of a page starts from the newest save, one the page
        // posted just before it too.
        prepareNextLoad();
        return platform::NavigationPolicy::allow;
    }
    // Only a link the player clicked leaves for the browser; scripted redirects stay silent.
    if (action.scheme == "https" && action.linkActivated) toolkit_.openURL(*action.url);
    return platform::NavigationPolicy::cancel;
}

void AppDelegate::newWindowRequested(const platform::NavigationAction& action)
{
    if (action.url && action.scheme == "https") toolkit_.openURL(*action.url);
}

// Like the page's "quit": the page is asked for its last save before the end.
void AppDelegate::webViewDidClose() { toolkit_.terminate(); }

// The page that asked for the capture is gone: the pointer is the player's
// again before the new page runs, as a browser ends a lock with its document.
void AppDelegate::didCommitNavigation()
{
    if (mouse_) mouse_->release(false);
}

void AppDelegate::didFinishNavigation()
{
    if (!pageLoadedOnce_ && debug) reportGraphicsSoon();
    pageLoadedOnce_ = true;
    if (window && webView) window->makeFirstResponder(*webView);
    if (!gameVisible) send("pause");
}

// Once per run, once the game has had its start to itself.
void AppDelegate::reportGraphicsSoon()
{
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    graphicsTimer_ = toolkit_.schedule(GraphicsLine::delaySeconds, [weak] {
        const auto self = weak.lock();
        if (!self || !self->webView) return;
        self->webView->reportGraphics([](const platform::GraphicsReport& report) { Log::line(GraphicsLine::text(report)); });
    });
}

void AppDelegate::didFailNavigation(const std::string& description, bool provisional)
{
    Log::line((provisional ? "loading failed: " : "navigation failed: ") + description, true);
}

void AppDelegate::webContentProcessDidTerminate()
{
    if (mouse_) mouse_->release(false);
    if (!pageLoadedOnce_ && ++deathsBeforeFirstLoad_ >= startAttempts) {
        giveUpStarting();
        return;
    }
    Log::line("web content process ended; reloading", true);
    if (!webView) return;
    // The reloaded page must start from the newest save, one still being written too.
    finishSaves();
    nextDocumentStart_.reset();
    installUserScripts(webView->userContent());
    loadStartPage();
}

void AppDelegate::giveUpStarting()
{
    if (giveUpTimer_) return;
    const std::string where = LogLocation::current();
    Log::line("web content process ended " + std::to_string(deathsBeforeFirstLoad_) +
                  " times before the game loaded; not reloading",
              true);
    finishSaves();
    if (smoke || !updateServices) {
        toolkit_.exit(1);
        return;
    }
    // Not inside the engine's callback: the alert waits in a nested main loop.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    giveUpTimer_ = toolkit_.schedule(0, [weak, where] {
        auto self = weak.lock();
        if (!self) return;
        self->updateServices->dialogs().runAlert(
            {"Korrowan cannot start the game",
             "The web engine that runs the game stopped " + std::to_string(startAttempts) +
                 " times in a row before the game had loaded (its web content process ended each time), so "
                 "Korrowan stopped trying. What the engine reported is in " + where + ".",
             platform::AlertStyle::warning,
             {"Quit"}});
        self->toolkit_.exit(1);
    });
}
