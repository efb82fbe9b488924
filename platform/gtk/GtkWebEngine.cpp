// The web engine: the shared context, its schemes and the game's one view.
#include "platform/gtk/GtkWebKitView.h"
#include "platform/gtk/GtkFastRoute.h"
#include "platform/gtk/GtkLoopbackServer.h"
#include "platform/gtk/GtkScheme.h"

namespace platform::gtk {

namespace {

// Where the persistent session keeps website data. GLib allocates the path, so it is copied and
// then freed.
std::string dataDirectory()
{
    char* path = g_build_filename(g_get_user_data_dir(), "Korrowan", "WebData", nullptr);
    std::string result = path;
    g_free(path);
    return result;
}

std::string cacheDirectory()
{
    char* path = g_build_filename(g_get_user_cache_dir(), "Korrowan", nullptr);
    std::string result = path;
    g_free(path);
    return result;
}

// The engine's own gamepads (libmanette) show a Steam Deck's controls twice and
// cannot rumble here; the shell serves the Gamepad API itself, so the page sees one source.
void disableEngineGamepads(WebKitSettings* settings)
{
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (g_strcmp0(webkit_feature_get_identifier(feature), "Gamepads") == 0)
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
    webkit_feature_list_unref(features);
}

// A portable copy's runtime, as its launcher set it up: the bundle with the
// engine's helpers and libraries, the folder of links to them, and the
// media registry its web processes write. Outside the sandbox's view the web
// process could not even load.
void showPortableRuntime(WebKitWebContext* context)
{
    if (!g_getenv("VESK_PORTABLE_SET")) return;
    static bool shown = false;
    if (shown) return;
    shown = true;
    auto add = [context](const char* file, gboolean readOnly, bool parent) {
        if (!file || !*file) return;
        char* folder = parent ? g_path_get_dirname(file) : g_strdup(file);
        if (g_file_test(folder, G_FILE_TEST_IS_DIR)) webkit_web_context_add_path_to_sandbox(context, folder, readOnly);
        g_free(folder);
    };
    char* exe = g_file_read_link("/proc/self/exe", nullptr);
    add(exe, TRUE, true);
    g_free(exe);
    add(g_getenv("FONTCONFIG_FILE"), TRUE, true);
    add(g_getenv("GST_REGISTRY_1_0"), FALSE, true);
}

} // namespace

GtkWebEngine::GtkWebEngine() = default;
GtkWebEngine::~GtkWebEngine() = default;

std::shared_ptr<UserContent> GtkWebEngine::createUserContent() { return std::make_shared<GtkUserContent>(); }

// A name is registered with the engine once; later calls only swap its handler.
void GtkWebEngine::registerScheme(const std::string& name, std::shared_ptr<SchemeHandler> handler)
{
    if (schemes_.count(name)) {
        // Assigning in place leaves the slot where it was, so the pointer given to
        // registerSchemeHandler now leads to the new handler.
        schemes_[name] = std::move(handler);
        return;
    }
    schemes_[name] = handler;
    WebKitWebContext* context = webkit_web_context_get_default();
    // Passes the address of the map's slot, not of the parameter, which dies with this call. The
    // slot must therefore never be erased while the context is in use.
    registerSchemeHandler(context, name, &schemes_[name]);
    // Without these WebKitGTK skips the handler for top-level loads and refuses fetch().
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
}

std::unique_ptr<WebView> GtkWebEngine::createWebView(const WebViewConfiguration& configuration)
{
    showPortableRuntime(webkit_web_context_get_default());
    if (configuration.schemeHandler && !configuration.schemeName.empty())
        registerScheme(configuration.schemeName, configuration.schemeHandler);
    if (configuration.fastRoute) installFastRoute(webkit_web_context_get_default(), *configuration.fastRoute);
    // The game comes from vesk:// (never cached) and the loopback server
    // (no-store); with a browser's cache model the network process still
    // buffers those loads for its cache, which halves the server's speed.
    webkit_web_context_set_cache_model(webkit_web_context_get_default(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    GObjectPtr<WebKitNetworkSession> ephemeral;
    WebKitNetworkSession* session = nullptr;
    if (configuration.persistentDataStore) {
        if (!persistentSession_)
            persistentSession_ = GObjectPtr<WebKitNetworkSession>::adopt(
                webkit_network_session_new(dataDirectory().c_str(), cacheDirectory().c_str()));
        session = persistentSession_.get();
    } else {
        ephemeral = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        session = ephemeral.get();
    }

    auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(), configuration.developerExtras);
    webkit_settings_set_media_playback_requires_user_gesture(settings.get(),
                                                             configuration.mediaPlaybackRequiresUserAction);
    webkit_settings_set_enable_webgl(settings.get(), TRUE);
    disableEngineGamepads(settings.get());

    auto policies = GObjectPtr<WebKitWebsitePolicies>::adopt(webkit_website_policies_new_with_policies(
        "autoplay", configuration.mediaPlaybackRequiresUserAction ? WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND
                                                                  : WEBKIT_AUTOPLAY_ALLOW,
        nullptr));

    auto content = std::dynamic_pointer_cast<GtkUserContent>(configuration.userContent);
    if (!content) content = std::make_shared<GtkUserContent>();

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_context_get_default(),
                                              "network-session", session, "user-content-manager", content->manager(),
                                              "settings", settings.get(), "website-policies", policies.get(), nullptr));
    return std::make_unique<GtkWebKitView>(GObjectPtr<WebKitWebView>::adopt(view), std::move(content));
}

LoopbackServerStart GtkWebEngine::startLoopbackServer(std::shared_ptr<SchemeHandler> handler)
{
    // Qualified, because the plain name would find this member function and call itself without
    // end.
    return gtk::startLoopbackServer(std::move(handler));
}
} // namespace platform::gtk
