#pragma once
// What the shell needs from the embedded web engine.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/FastRouteRule.h"
#include "platform/Geometry.h"
#include "platform/LoopbackServer.h"
#include "platform/PageValue.h"
#include "platform/Scheme.h"

namespace platform {

enum class InjectionTime { documentStart, documentEnd };

struct UserScript {
    std::string source;
    InjectionTime time = InjectionTime::documentStart;
    bool mainFrameOnly = true;
};

// Receives what the page posts with window.webkit.messageHandlers.<name>.postMessage,
// on the main thread and in posting order. The value lives for the call only.
class MessageHandler {
public:
    virtual ~MessageHandler() = default;
    virtual void didReceive(const PageValue& body) = 0;
};

// The user scripts and message handlers of a web view's configuration. New
// scripts take effect on later page loads only.
class UserContent {
public:
    virtual ~UserContent() = default;
    virtual void removeAllUserScripts() = 0;
    virtual void addUserScript(const UserScript& script) = 0;
    virtual void addMessageHandler(const std::string& name, std::shared_ptr<MessageHandler> handler) = 0;
};

struct NavigationAction {
    std::optional<std::string> url;
    std::optional<std::string> scheme;
    bool linkActivated = false;
};

enum class NavigationPolicy { allow, cancel };

// A dialog or panel the page asked the engine for. None is ever shown: the
// delegate's answer goes back to the page at once.
enum class PageDialogKind {
    alert,
    confirm,
    prompt,
    beforeUnload,
    fileChooser,
    colorChooser,
    print,          // window.print(): never printed
    authentication, // an HTTP login the engine would ask for: cancelled
    download,       // a download the page started (message: its address): cancelled, nothing written
};

struct PageDialog {
    PageDialogKind kind = PageDialogKind::alert;
    std::string message; // the page's text or the address concerned; empty for the choosers
};

struct PageDialogAnswer {
    bool confirmed = false;          // confirm: OK; beforeUnload: leave the page
    std::optional<std::string> text; // prompt: the entry's text; none is null
};

// What the page asked permission for (notifications, the position, devices...).
enum class PermissionKind {
    notifications,
    geolocation,
    camera,
    microphone,
    cameraAndMicrophone,
    screenCapture,
    mediaDeviceList,
    clipboard,
    storageAccess,
    pointerLock,
    mediaKeySystem,
    other,
};

// Navigation and UI callbacks of a web view.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual NavigationPolicy decidePolicy(const NavigationAction& action) = 0;
    // The page asked for a new window; it never gets one.
    virtual void newWindowRequested(const NavigationAction& action) = 0;
    // The main frame's new document has replaced the old one (a load, a reload).
    virtual void didCommitNavigation() = 0;
    virtual void didFinishNavigation() = 0;
    virtual void didFailNavigation(const std::string& description, bool provisional) = 0;
    virtual void webContentProcessDidTerminate() = 0;
    // The page's window.close(): a game's own way of saying it is done.
    virtual void webViewDidClose() = 0;
    // The page's alert, confirm, prompt, leave-page question or chooser.
    virtual PageDialogAnswer answerPageDialog(const PageDialog& dialog) = 0;
    // True grants the page's permission request, false denies it.
    virtual bool decidePermission(PermissionKind kind) = 0;
};

// Everything that must be fixed before the web view exists.
struct WebViewConfiguration {
    bool persistentDataStore = true;
    bool mediaPlaybackRequiresUserAction = true;
    bool developerExtras = false;
    std::string schemeName;
    std::shared_ptr<SchemeHandler> schemeHandler;
    std::shared_ptr<UserContent> userContent;
    // Requests for game files that `rule` picks go to the loopback file server
    // at http://127.0.0.1:<port>/<secret>/<path> instead of vesk://game/<path>.
    struct FastRoute {
        int port = 0;
        std::string secret;
        FastRouteRule rule;
    };
    std::optional<FastRoute> fastRoute;
};

// What the engine draws the page with, as it reports it itself.
struct GraphicsReport {
    std::string accelerationPolicy; // the view's hardware acceleration policy: "always", "never"
    std::string renderer;           // the renderer and its buffers in the engine's words; empty: none named
    std::string glRenderer;         // the GL renderer pages are drawn with; empty: none
    bool webgl1 = false;            // a page gets a WebGL context
    bool webgl2 = false;            // ... and a WebGL 2 one
    std::optional<double> refreshRate; // Hz, of the display the window is on, as the toolkit reports it
};

class WebView {
public:
    virtual ~WebView() = default;
    virtual UserContent& userContent() = 0;
    // Debug mode keeps the engine's context menu and makes the page inspectable.
    virtual void setDebug(bool debug) = 0;
    virtual void setDelegate(std::weak_ptr<WebViewDelegate> delegate) = 0;
    virtual void setAllowsMagnification(bool allow) = 0;
    virtual void setAllowsBackForwardGestures(bool allow) = 0;
    virtual void setDrawsBackground(bool draws) = 0;
    virtual void setUnderPageBackground(Color color) = 0;
    virtual void load(const std::string& url, double timeoutSeconds) = 0;
    // Runs `source` in the main frame; the result and any error are dropped.
    virtual void evaluateScript(const std::string& source) = 0;
    // Gathers the report beside the page, which it leaves alone; `done` runs
    // once, on the main thread, with what could be learnt.
    virtual void reportGraphics(std::function<void(const GraphicsReport&)> done) = 0;
};

class WebEngine {
public:
    virtual ~WebEngine() = default;
    virtual std::shared_ptr<UserContent> createUserContent() = 0;
    virtual std::unique_ptr<WebView> createWebView(const WebViewConfiguration& configuration) = 0;
    // The loopback file server: listens on 127.0.0.1 at a free port and hands
    // every request to `handler` on the main thread.
    virtual LoopbackServerStart startLoopbackServer(std::shared_ptr<SchemeHandler> handler) = 0;
};

} // namespace platform
