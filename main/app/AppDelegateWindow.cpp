// Building the game window and its web view.
#include <algorithm>
#include <cmath>

#include "main/app/AppDelegate.h"
#include "main/app/Steam.h"
#include "main/game/GameFiles.h"
#include "main/game/GameSchemeHandler.h"

namespace {
constexpr platform::Size designSize{1600, 1000};
constexpr platform::Size minimumSize{960, 600};
constexpr double titleBarAllowance = 28;
constexpr double startPageTimeoutSeconds = 60;
} // namespace

platform::Size AppDelegate::contentSize(std::optional<platform::Rect> visibleArea)
{
    // Without a screen the window has its design size: scaling the 1600 x 1000
    // default area by the margins would shrink it for no screen at all.
    if (!visibleArea) return designSize;
    const platform::Rect area = *visibleArea;
    const double usableWidth = area.width * 0.95;
    const double usableHeight = area.height * 0.95 - titleBarAllowance;

    platform::Size size = designSize;
    if (usableWidth < designSize.width || usableHeight < designSize.height) {
        const double scale = std::min(usableHeight / designSize.height, usableWidth / designSize.width);
        // std::round rounds halves away from zero.
        size = {std::round(designSize.width * scale), std::round(designSize.height * scale)};
    }
    return {std::max(size.width, minimumSize.width), std::max(size.height, minimumSize.height)};
}

void AppDelegate::buildWindow()
{
    window = toolkit_.createWindow(contentSize(toolkit_.visibleArea()));
    window->setTitle("Korrowan");
    window->setMinContentSize(minimumSize);
    window->setBackground(veskBackground);
    window->center();
    // After centring, so a frame saved on an earlier run wins.
    window->setFrameAutosaveName("OstrevaineMainWindow");

    platform::WebViewConfiguration configuration;
    startFileServer(configuration);
    configuration.persistentDataStore = true;
    configuration.mediaPlaybackRequiresUserAction = false;
    configuration.schemeName = "vesk";
    configuration.schemeHandler = std::make_shared<GameSchemeHandler>(GameFiles::root());
    configuration.developerExtras = debug;
    configuration.userContent = engine_.createUserContent();
    bridge->app = weak_from_this();
    configuration.userContent->addMessageHandler("vesk", bridge);
    installUserScripts(*configuration.userContent);

    webView = engine_.createWebView(configuration);
    webView->setDebug(debug);
    webView->setAllowsMagnification(false);
    webView->setAllowsBackForwardGestures(false);
    webView->setDrawsBackground(false);
    webView->setUnderPageBackground(veskBackground);
    webView->setDelegate(weak_from_this());
    window->setContent(*webView);

    window->show(!smoke);
    // Steam's Game Mode shows one window over the whole screen: start there.
    if (Steam::gameMode() && !window->isFullScreen()) window->toggleFullScreen();
    window->makeFirstResponder(*webView);
    loadStartPage();
}

void AppDelegate::loadStartPage() { webView->load(GameFiles::indexURL(), startPageTimeoutSeconds); }
