/*
 * Connects the platform-neutral web interfaces to WebKitGTK through an engine, the views it builds
 * and the content object each view shares. The engine keeps what must outlast a single view,
 * namely the scheme handlers and the persistent session. WebKit's signals arrive at static
 * functions, because GObject calls plain C callbacks, and these recover the view from an untyped
 * pointer.
 */
#pragma once
// The web engine on WebKitGTK 6.0.
#include <map>
#include <memory>
#include <webkit/webkit.h>

#include "platform/WebEngine.h"
#include "platform/gtk/GObjectPtr.h"

namespace platform::gtk {

// Scripts and handlers belong to the manager, not to a view, so views created with the same
// content object share them.
class GtkUserContent : public UserContent {
public:
    GtkUserContent();
    ~GtkUserContent() override;
    void removeAllUserScripts() override;
    void addUserScript(const UserScript& script) override;
    void addMessageHandler(const std::string& name, std::shared_ptr<MessageHandler> handler) override;

    // Borrowed pointer: the caller gets no reference and must not release it.
    WebKitUserContentManager* manager() const { return manager_.get(); }

private:
    GObjectPtr<WebKitUserContentManager> manager_;
};

class GtkWebKitView : public WebView {
public:
    GtkWebKitView(GObjectPtr<WebKitWebView> view, std::shared_ptr<GtkUserContent> content);
    ~GtkWebKitView() override;

    // Needs a non-null content_; createWebView ensures this by making a fresh one when the
    // configuration has none of this type.
    UserContent& userContent() override { return *content_; }
    void setDebug(bool debug) override;
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) override;
    void setAllowsMagnification(bool allow) override;
    void setAllowsBackForwardGestures(bool allow) override;
    void setDrawsBackground(bool draws) override;
    void setUnderPageBackground(Color color) override;
    void load(const std::string& url, double timeoutSeconds) override;
    void evaluateScript(const std::string& source) override;
    // GtkGraphicsReport.cpp.
    void reportGraphics(std::function<void(const GraphicsReport&)> done) override;

    GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }

private:
    static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, WebKitHitTestResult*, gpointer self);
    static void onZoomChanged(GObject*, GParamSpec*, gpointer self);
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer self);
    static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static void onClose(WebKitWebView*, gpointer self);
    // For response decisions the result goes straight back to WebKit as the signal's answer, where
    // true means handled.
    bool refuseDownload(WebKitResponsePolicyDecision* decision);
    static gboolean onLoadTimeout(gpointer self);
    // Page dialogs, choosers and permission requests (GtkWebKitPrompts.cpp).
    void connectPrompts();
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
    static gboolean onFileChooser(WebKitWebView*, WebKitFileChooserRequest*, gpointer self);
    static gboolean onColorChooser(WebKitWebView*, WebKitColorChooserRequest*, gpointer self);
    static gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest*, gpointer self);
    static gboolean onPermissionQuery(WebKitWebView*, WebKitPermissionStateQuery*, gpointer self);
    static gboolean onPrint(WebKitWebView*, WebKitPrintOperation*, gpointer self);
    static gboolean onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest*, gpointer self);
    static gboolean onShowNotification(WebKitWebView*, WebKitNotification*, gpointer self);
    static void onDownloadStarted(WebKitNetworkSession*, WebKitDownload*, gpointer self);
    PageDialogAnswer answer(const PageDialog& dialog);
    void cancelLoadTimeout();

    GObjectPtr<WebKitWebView> view_;
    std::shared_ptr<GtkUserContent> content_;
    // Weak, so the view does not keep its delegate alive.
    std::weak_ptr<WebViewDelegate> delegate_;
    bool debug_ = false;
    bool allowsMagnification_ = true;
    // Tells the timeout whether the page has begun to answer, and the failure report how far the
    // load got.
    bool committed_ = false;
    bool failed_ = false;
    // The shell turned the load's response away; the engine reports that as a failed load.
    bool refusedResponse_ = false;
    // Zero means no timer is pending, as GLib source ids are greater than zero.
    guint loadTimeout_ = 0;
};

class GtkWebEngine : public WebEngine {
public:
    GtkWebEngine();
    ~GtkWebEngine() override;
    std::shared_ptr<UserContent> createUserContent() override;
    std::unique_ptr<WebView> createWebView(const WebViewConfiguration& configuration) override;
    LoopbackServerStart startLoopbackServer(std::shared_ptr<SchemeHandler> handler) override;

private:
    void registerScheme(const std::string& name, std::shared_ptr<SchemeHandler> handler);

    // registerScheme passes on the address of an entry's value. Map nodes stay put when others are
    // inserted, and a new handler for a known name is assigned into the same slot, so that address
    // remains valid.
    std::map<std::string, std::shared_ptr<SchemeHandler>> schemes_;
    // Created for the first view with a persistent store and reused by later ones, which therefore
    // share their site data. Other views each get an ephemeral session.
    GObjectPtr<WebKitNetworkSession> persistentSession_;
};

} // namespace platform::gtk
