#include "platform/gtk/GtkFastRoute.h"

#include <string>

namespace platform::gtk {

namespace {

struct RouteData {
    std::string directory;
    GVariant* value; // floating until the engine takes it
};

// lib/web-extension beside the running executable, inside the bundle.
std::string extensionDirectory()
{
    char* exe = g_file_read_link("/proc/self/exe", nullptr);
    if (!exe) return {};
    char* folder = g_path_get_dirname(exe);
    char* directory = g_build_filename(folder, "lib", "web-extension", nullptr);
    std::string out(directory);
    g_free(directory);
    g_free(folder);
    g_free(exe);
    return out;
}

void onInitialize(WebKitWebContext* context, gpointer data)
{
    auto* route = static_cast<RouteData*>(data);
    webkit_web_context_set_web_process_extensions_directory(context, route->directory.c_str());
    webkit_web_context_set_web_process_extensions_initialization_user_data(context, route->value);
}

} // namespace

void installFastRoute(WebKitWebContext* context, const WebViewConfiguration::FastRoute& route)
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    GVariantBuilder media;
    g_variant_builder_init(&media, G_VARIANT_TYPE("as"));
    for (const auto& extension : route.rule.mediaExtensions) g_variant_builder_add(&media, "s", extension.c_str());
    auto* value = g_variant_ref_sink(g_variant_new("(qssas)", static_cast<guint16>(route.port), route.secret.c_str(),
                                                   route.rule.root.c_str(), &media));
    // The web process looks up the size of a file it is about to ask for; it
    // may already read every game file through vesk://, so read-only access
    // to the folder grants it nothing new. A missing folder is skipped.
    if (g_file_test(route.rule.root.c_str(), G_FILE_TEST_IS_DIR))
        webkit_web_context_add_path_to_sandbox(context, route.rule.root.c_str(), TRUE);
    // Every web process (a crashed one comes back) gets the same data.
    auto* data = new RouteData{extensionDirectory(), value};
    // Also now: the engine may already have started its first web process.
    onInitialize(context, data);
    g_signal_connect_data(
        context, "initialize-web-process-extensions", G_CALLBACK(onInitialize), data,
        [](gpointer p, GClosure*) {
            auto* d = static_cast<RouteData*>(p);
            g_variant_unref(d->value);
            delete d;
        },
        GConnectFlags(0));
}

} // namespace platform::gtk
