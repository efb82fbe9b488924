/*
 * Drives one WebKitGTK view and turns its signals into calls on a delegate. Static callbacks get
 * their object back through the user-data pointer and lock the weak delegate before calling it, so
 * a delegate that is gone is skipped. load() clears the committed and failed flags and starts a
 * timer; the load signals then update those flags, stop the timer and choose between the finish
 * and failure reports. A second class wraps the content manager, which carries scripts into the
 * page and messages back out. Signals and the timeout both depend on a running GLib main loop.
 */
#include "platform/gtk/GtkWebKitView.h"

#include <cmath>
#include <utility>

#include "platform/gtk/GtkMainLoopProbe.h"
#include "platform/gtk/GtkPageValue.h"

namespace platform::gtk {

namespace {

GdkRGBA rgbaOf(Color color)
{
    return GdkRGBA{static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
                   static_cast<float>(color.alpha)};
}

// Allocated once per connected handler and owned by that signal connection, whose destroy callback
// deletes it. The shared pointer keeps the handler alive for as long as messages can arrive.
struct MessageBinding {
    std::shared_ptr<MessageHandler> handler;
};

void onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer data)
{
    auto* binding = static_cast<MessageBinding*>(data);
    MainLoopProbe::note("page message");
    // Drops an exception that earlier script left in the context, so the handler does not take an
    // old one for a failure in reading this message.
    jsc_context_clear_exception(jsc_value_get_context(value));
    // The signal only lends the value, so the wrapper takes a reference of its own instead of
    // adopting this one.
    binding->handler->didReceive(GtkPageValue(GObjectPtr<JSCValue>::retain(value)));
}

NavigationAction actionOf(WebKitNavigationAction* navigation)
{
    NavigationAction action;
    WebKitURIRequest* request = webkit_navigation_action_get_request(navigation);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // A missing or empty address leaves both url and scheme at their defaults. "about:blank" gives
    // the scheme "about"; text without a valid scheme sets url alone, because the peek returns
    // null.
    if (uri && *uri) {
        action.url = uri;
        if (const char* scheme = g_uri_peek_scheme(uri)) action.scheme = scheme;
    }
    action.linkActivated = webkit_navigation_action_get_navigation_type(navigation) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    return action;
}

} // namespace

GtkUserContent::GtkUserContent() : manager_(GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new()))
{
}

GtkUserContent::~GtkUserContent() = default;

void GtkUserContent::removeAllUserScripts() { webkit_user_content_manager_remove_all_scripts(manager_.get()); }

void GtkUserContent::addUserScript(const UserScript& script)
{
    // The two null lists at the end set no address limits, so the script is injected whatever page
    // is loaded.
    WebKitUserScript* userScript = webkit_user_script_new(
        script.source.c_str(),
        script.mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        script.time == InjectionTime::documentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                    : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(manager_.get(), userScript);
    // The manager holds its own reference once the script is added; this one has to be dropped or
    // the script would leak.
    webkit_user_script_unref(userScript);
}

void GtkUserContent::addMessageHandler(const std::string& name, std::shared_ptr<MessageHandler> handler)
{
    webkit_user_content_manager_register_script_message_handler(manager_.get(), name.c_str(), nullptr);
    // The signal detail limits the connection to one name: "log" listens on
    // "script-message-received::log" and sees no other handler's messages. Adding a name twice
    // does not replace the first handler, as its connection stays.
    const std::string signal = "script-message-received::" + name;
    g_signal_connect_data(manager_.get(), signal.c_str(), G_CALLBACK(onScriptMessage),
                          new MessageBinding{std::move(handler)},
                          [](gpointer data, GClosure*) { delete static_cast<MessageBinding*>(data); },
                          GConnectFlags(0));
}

GtkWebKitView::GtkWebKitView(GObjectPtr<WebKitWebView> view, std::shared_ptr<GtkUserContent> content)
    : view_(std::move(view)), content_(std::move(content))
{
    // Each connection passes the raw this pointer as its data, and the destructor relies on that
    // to find and remove them.
    g_signal_connect(view_.get(), "context-menu", G_CALLBACK(&GtkWebKitView::onContextMenu), this);
    g_signal_connect(view_.get(), "notify::zoom-level", G_CALLBACK(&GtkWebKitView::onZoomChanged), this);
    g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(&GtkWebKitView::onDecidePolicy), this);
    g_signal_connect(view_.get(), "create", G_CALLBACK(&GtkWebKitView::onCreate), this);
    g_signal_connect(view_.get(), "load-changed", G_CALLBACK(&GtkWebKitView::onLoadChanged), this);
    g_signal_connect(view_.get(), "load-failed", G_CALLBACK(&GtkWebKitView::onLoadFailed), this);
    g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(&GtkWebKitView::onWebProcessTerminated), this);
    g_signal_connect(view_.get(), "close", G_CALLBACK(&GtkWebKitView::onClose), this);
    connectPrompts();
}

GtkWebKitView::~GtkWebKitView()
{
    // The timeout source also carries this pointer and would fire on a destroyed object if left
    // pending.
    cancelLoadTimeout();
    // The network session outlives the view.
    if (WebKitNetworkSession* session = webkit_web_view_get_network_session(view_.get()))
        g_signal_handlers_disconnect_by_data(session, this);
    // A parent widget may still hold a reference to the view, so the view can go on emitting
    // signals after this object is gone.
    g_signal_handlers_disconnect_by_data(view_.get(), this);
}

void GtkWebKitView::setDebug(bool debug)
{
    debug_ = debug;
    WebKitSettings* settings = webkit_web_view_get_settings(view_.get());
    webkit_settings_set_enable_developer_extras(settings, debug);
    // The page's console, its workers' included, shows a game maker why a load stalls.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, debug);
}

void GtkWebKitView::setDelegate(std::weak_ptr<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }

void GtkWebKitView::setAllowsMagnification(bool allow)
{
    // The flag is set before the zoom is reset, so onZoomChanged already sees the new rule when
    // the reset notifies it. Allowing magnification again leaves the level as it is.
    allowsMagnification_ = allow;
    if (!allow) webkit_web_view_set_zoom_level(view_.get(), 1.0);
}

void GtkWebKitView::setAllowsBackForwardGestures(bool allow)
{
    webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(view_.get()), allow);
}

void GtkWebKitView::setDrawsBackground(bool draws)
{
    // Only false has an effect, making the background fully transparent. It writes the same
    // property as setUnderPageBackground, so the later call of the two wins.
    if (draws) return;
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_.get(), &clear);
}

void GtkWebKitView::setUnderPageBackground(Color color)
{
    // WebKitGTK has one background behind the page; it shows where the page draws nothing.
    const GdkRGBA rgba = rgbaOf(color);
    webkit_web_view_set_background_color(view_.get(), &rgba);
}

void GtkWebKitView::load(const std::string& url, double timeoutSeconds)
{
    // A timer left from the previous load would otherwise cut this one short.
    cancelLoadTimeout();
    committed_ = false;
    failed_ = false;
    webkit_web_view_load_uri(view_.get(), url.c_str());
    // Rounded to whole milliseconds: 2.5 seconds becomes 2500. Zero does not mean unlimited; it
    // fires as soon as the main loop gets to it.
    const auto ms = static_cast<guint>(std::lround(timeoutSeconds * 1000.0));
    loadTimeout_ = g_timeout_add(ms, &GtkWebKitView::onLoadTimeout, this);
}

gboolean GtkWebKitView::onLoadTimeout(gpointer data)
{
    auto* self = static_cast<GtkWebKitView*>(data);
    // Returning G_SOURCE_REMOVE destroys the source, so its id is forgotten first. Stopping the
    // load can lead to onLoadFailed, whose cancelLoadTimeout() must not remove this id again.
    self->loadTimeout_ = 0;
    // The engine has no request timeout of its own; stopping reports the load as failed.
    // A committed page is answering: a large game still loading its resources goes on.
    if (!self->committed_ && webkit_web_view_is_loading(self->view_.get()))
        webkit_web_view_stop_loading(self->view_.get());
    return G_SOURCE_REMOVE;
}

void GtkWebKitView::cancelLoadTimeout()
{
    if (loadTimeout_) g_source_remove(loadTimeout_);
    loadTimeout_ = 0;
}

void GtkWebKitView::evaluateScript(const std::string& source)
{
    // With no callback the script runs unobserved: its result is dropped and an error in it is not
    // reported to the caller.
    webkit_web_view_evaluate_javascript(view_.get(), source.c_str(), static_cast<gssize>(source.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

gboolean GtkWebKitView::onContextMenu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer data)
{
    auto* self = static_cast<GtkWebKitView*>(data);
    if (self->debug_) return FALSE;
    webkit_context_menu_remove_all(menu);
    return TRUE; // an empty menu is not shown
}

void GtkWebKitView::onZoomChanged(GObject*, GParamSpec*, gpointer data)
{
    auto* self = static_cast<GtkWebKitView*>(data);
    // Setting the level triggers this handler again. From 1.1 it sets 1.0, and the nested call
    // finds 1.0 and stops, so the comparison is what ends the recursion.
    if (!self->allowsMagnification_ && webkit_web_view_get_zoom_level(self->view_.get()) != 1.0)
        webkit_web_view_set_zoom_level(self->view_.get(), 1.0);
}

gboolean GtkWebKitView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer data)
{
    auto* self = static_cast<GtkWebKitView*>(data);
    // Responses are handled before the delegate is looked up, so this check works without one.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return self->refuseDownload(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    auto delegate = self->delegate_.lock();
    if (!delegate) return FALSE;
    // The cast below is valid only for these two decision types. FALSE leaves the decision to
    // WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* navigation = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const NavigationAction action = actionOf(navigation);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        delegate->newWindowRequested(action);
        // The delegate has been told of the request; ignoring the decision keeps WebKit from
        // opening a window itself.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (delegate->decidePolicy(action) == NavigationPolicy::allow) webkit_policy_decision_use(decision);
    else webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkWidget* GtkWebKitView::onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer)
{
    return nullptr; // the page never gets a second view
}

void GtkWebKitView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    auto* self = static_cast<GtkWebKitView*>(data);
    // Loads that did not come through load(), such as a followed link, also need their flags
    // cleared.
    if (event == WEBKIT_LOAD_STARTED) {
        self->committed_ = false;
        self->failed_ = false;
    }
    if (event == WEBKIT_LOAD_COMMITTED) {
        self->committed_ = true;
        self->cancelLoadTimeout();
        if (auto delegate = self->delegate_.lock()) delegate->didCommitNavigation();
    }
    if (event != WEBKIT_LOAD_FINISHED) return;
    self->cancelLoadTimeout();
    // The engine ends a failed load with FINISHED too; only a load that worked has finished.
    if (self->failed_) return;
    if (auto delegate = self->delegate_.lock()) delegate->didFinishNavigation();
}

gboolean GtkWebKitView::onLoadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer data)
{
    auto* self = static_cast<GtkWebKitView*>(data);
    self->cancelLoadTimeout();
    self->failed_ = true;
    // Already said as a refused download; the page shown before stays.
    if (std::exchange(self->refusedResponse_, false) &&
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return TRUE;
    if (auto delegate = self->delegate_.lock()) {
        // The second argument is true when nothing was committed. A load stopped by the timeout
        // arrives here that way, since onLoadTimeout spares committed pages. Returning TRUE keeps
        // WebKit from showing its own error page.
        delegate->didFailNavigation(error && error->message ? error->message : "unknown error", !self->committed_);
        return TRUE;
    }
    return FALSE;
}

void GtkWebKitView::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data)
{
    auto* self = static_cast<GtkWebKitView*>(data);
    // The reason is not passed on, so a crash and an exceeded memory limit look the same to the
    // delegate.
    if (auto delegate = self->delegate_.lock()) delegate->webContentProcessDidTerminate();
}

// The engine asks only once the page's leave-page handlers have run.
void GtkWebKitView::onClose(WebKitWebView*, gpointer data)
{
    auto* self = static_cast<GtkWebKitView*>(data);
    if (auto delegate = self->delegate_.lock()) delegate->webViewDidClose();
}

} // namespace platform::gtk
