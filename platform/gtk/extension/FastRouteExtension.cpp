// Runs in the web process: sends the page's requests for game files that the
// route's rule picks to the shell's loopback file server, before they leave
// the process. Everything else stays on vesk://. The server's secret travels
// in a request header only this extension sets, so no address the page can
// read ever holds it.
#include <glib.h>
#include <libsoup/soup.h>
#include <string>
#include <webkit/webkit-web-process-extension.h>

#include "platform/FastRouteRule.h"

namespace {

constexpr char gamePrefix[] = "vesk://game/";

struct Route {
    std::string base; // http://127.0.0.1:<port>/
    std::string secret;
    platform::FastRouteRule rule;
};

Route* route = nullptr;

std::string headerOf(SoupMessageHeaders* headers, const char* name)
{
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return value ? value : "";
}

void sign(WebKitURIRequest* request)
{
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request))
        soup_message_headers_replace(headers, platform::FastRouteRule::keyHeader, route->secret.c_str());
}

gboolean onSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer)
{
    const char* uri = webkit_uri_request_get_uri(request);
    if (!uri) return FALSE;
    // The media player asks again by the server's address (seeks, loops).
    if (g_str_has_prefix(uri, route->base.c_str())) {
        sign(request);
        return FALSE;
    }
    if (!g_str_has_prefix(uri, gamePrefix)) return FALSE;
    const std::string original(uri);
    const std::string rest = original.substr(sizeof gamePrefix - 1);
    const std::string encoded = rest.substr(0, rest.find_first_of("?#"));
    char* path = g_uri_unescape_string(encoded.c_str(), nullptr);
    const bool wanted = path && route->rule.routes(path);
    g_free(path);
    if (!wanted) return FALSE;
    // A vesk:// request shows its headers only once it has an http address.
    webkit_uri_request_set_uri(request, (route->base + rest).c_str());
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    if (platform::FastRouteRule::keepsAddress(encoded, headerOf(headers, "Accept"), headerOf(headers, "Referer"))) {
        webkit_uri_request_set_uri(request, original.c_str());
        return FALSE;
    }
    sign(request);
    return FALSE;
}

void onPageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, const GVariant* data)
{
    auto* value = const_cast<GVariant*>(data);
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE("(qssas)"))) return;
    guint16 port = 0;
    const char* secret = nullptr;
    const char* root = nullptr;
    GVariantIter* media = nullptr;
    g_variant_get(value, "(q&s&sas)", &port, &secret, &root, &media);
    route = new Route{"http://127.0.0.1:" + std::to_string(port) + "/", secret, {root, {}}};
    const char* extensionName = nullptr;
    while (g_variant_iter_loop(media, "&s", &extensionName)) route->rule.mediaExtensions.emplace_back(extensionName);
    g_variant_iter_free(media);
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
}
