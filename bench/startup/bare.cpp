// The bare engine the shell's start-up is measured against: one GTK window,
// one web view, the page given as a file:// URL, and a "vesk" message handler
// that exits once the page posts { cmd: 'ready' }.
//   bench_bare_webkit FOLDER   (loads FOLDER/index.html)
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit/webkit.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void onMessage(WebKitUserContentManager*, JSCValue* message, gpointer)
{
    JSCValue* command = jsc_value_object_get_property(message, "cmd");
    char* text = jsc_value_to_string(command);
    const bool ready = std::strcmp(text, "ready") == 0;
    g_free(text);
    g_object_unref(command);
    if (!ready) return;
    std::puts("ready");
    std::fflush(stdout);
    std::exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    gtk_init();
    char* path = g_build_filename(argv[1], "index.html", nullptr);
    char* uri = g_filename_to_uri(path, nullptr, nullptr);
    g_free(path);
    if (!uri) return 2;

    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1600, 1000);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "vesk", nullptr);
    g_signal_connect(content, "script-message-received::vesk", G_CALLBACK(onMessage), nullptr);
    // The shell's page reaches the handler through window.VeskNative.post.
    webkit_user_content_manager_add_script(
        content, webkit_user_script_new("window.VeskNative = { post: (m) => window.webkit.messageHandlers.vesk.postMessage(m) };",
                                        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                        nullptr, nullptr));
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    g_object_unref(content);
    gtk_window_set_child(GTK_WINDOW(window), view);
    gtk_window_present(GTK_WINDOW(window));
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    g_free(uri);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 1;
}
