// The bare engine the frame-pacing benchmark compares the shell with: one GTK
// window, one web view on the page's file:// URL, and a "vesk" handler that
// reads nothing of what is posted but the command: "log" messages are printed
// as "[game] " lines, "quit" ends the program. The same main-loop probe as the
// shell's (VESK_BENCH_MAIN_LOOP=1) notes each message.
//   bench_frames_bare URL
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit/webkit.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gtk/GtkMainLoopProbe.h"

namespace {

char* member(JSCValue* message, const char* name)
{
    JSCValue* value = jsc_value_object_get_property(message, name);
    char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    g_object_unref(value);
    return text;
}

void onMessage(WebKitUserContentManager*, JSCValue* message, gpointer)
{
    platform::gtk::MainLoopProbe::note("page message");
    char* cmd = member(message, "cmd");
    if (cmd && std::strcmp(cmd, "log") == 0) {
        char* text = member(message, "msg");
        std::printf("[game] %s\n", text ? text : "");
        std::fflush(stdout);
        g_free(text);
    } else if (cmd && std::strcmp(cmd, "quit") == 0) {
        std::fflush(stdout);
        std::_Exit(0);
    }
    g_free(cmd);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    gtk_init();
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "Korrowan");
    gtk_window_set_default_size(GTK_WINDOW(window), 1600, 1000);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "vesk", nullptr);
    g_signal_connect(content, "script-message-received::vesk", G_CALLBACK(onMessage), nullptr);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    g_object_unref(content);
    gtk_window_set_child(GTK_WINDOW(window), view);
    gtk_window_present(GTK_WINDOW(window));
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    platform::gtk::MainLoopProbe::startIfAsked();
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 1;
}
