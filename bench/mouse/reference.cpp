// The reference for the mouse benchmark: a bare WebKitGTK window whose page
// uses the engine's own Pointer Lock and sums movementX/Y, reporting in the
// same lines as the benchmark's game page ("[game] ..." on standard output).
#include <cstdio>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace {
// Movement counts only while the body holds the pointer lock. A burst ends after 700 ms without a
// move; report() then logs the sums and a rate taken over the gaps between events: 71 events
// across 500 ms are 70 gaps, so 140 per second. For the next second moves go to stillCalls instead
// of the sums. dx, dy and times are not reset, so a second burst adds to the first.
const char* page = R"(<!doctype html><html><head><meta charset="utf-8"><title>reference</title>
<style>html, body { margin: 0; height: 100%; background: #123; }</style></head><body><script>
var log = function (m) { window.webkit.messageHandlers.bench.postMessage(m); };
var dx = 0, dy = 0, times = [], quiet = null, stillCalls = null;
function report() {
  var span = times.length > 1 ? (times[times.length - 1] - times[0]) / 1000 : 0;
  var rate = span > 0 ? Math.round((times.length - 1) / span * 10) / 10 : 0;
  log('motion dx=' + dx + ' dy=' + dy + ' calls=' + times.length + ' per-second=' + rate);
  stillCalls = 0;
  setTimeout(function () { log('still calls=' + stillCalls); stillCalls = null; }, 1000);
}
document.addEventListener('mousemove', function (e) {
  if (document.pointerLockElement !== document.body) return;
  if (stillCalls !== null) { stillCalls++; return; }
  dx += e.movementX; dy += e.movementY; times.push(performance.now());
  clearTimeout(quiet);
  quiet = setTimeout(report, 700);
});
document.addEventListener('mousedown', function () {
  document.body.requestPointerLock();
  log('asked for capture');
});
log('page up');
</script></body></html>)";

void onMessage(WebKitUserContentManager*, JSCValue* value, gpointer)
{
    // The string is newly allocated and belongs to this function, hence the g_free below.
    char* text = jsc_value_to_string(value);
    std::printf("[game] %s\n", text);
    // Standard output to a pipe is buffered in blocks; without the flush a program reading the
    // lines would get them late.
    std::fflush(stdout);
    g_free(text);
}

// WebKitGTK asks through this signal before it grants pointer lock. Returning TRUE marks the
// request as handled, so the default handler, which denies it, does not run.
gboolean allow(WebKitWebView*, WebKitPermissionRequest* request, gpointer)
{
    webkit_permission_request_allow(request);
    return TRUE;
}

void activate(GtkApplication* app, gpointer)
{
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(window), "Korrowan");
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The name "bench" has to be the same here, in the registration below and in the page's
    // messageHandlers.bench. Connecting first means no message can arrive unheard.
    g_signal_connect(content, "script-message-received::bench", G_CALLBACK(onMessage), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "bench", nullptr);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    g_signal_connect(view, "permission-request", G_CALLBACK(allow), nullptr);
    // The base address only gives the page an https origin; its script and style are inline, so
    // nothing is fetched from it.
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "https://reference.invalid/");
    gtk_window_set_child(GTK_WINDOW(window), view);
    gtk_window_present(GTK_WINDOW(window));
}
} // namespace

int main(int argc, char** argv)
{
    GtkApplication* app = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    // The window is built inside g_application_run, which returns once the last window has closed.
    g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
    const int status = g_application_run(G_APPLICATION(app), argc, argv);
    g_object_unref(app);
    return status;
}
