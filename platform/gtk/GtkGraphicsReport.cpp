// The engine's own account of how it draws: the hardware acceleration policy
// from the view's settings, the display's refresh rate from GDK, and the rest
// from the engine's report page (webkit://gpu), read in a hidden view that
// shares the game's web process but none of its scripts or handlers. WebGL is
// tried in that page too, so the game's own contexts are never touched.
#include "platform/JsonText.h"
#include "platform/gtk/GtkWebKitView.h"

namespace platform::gtk {
namespace {

// The report page's rows (a title cell, then its value), and a WebGL context of each kind.
constexpr const char* readReport = R"JS(
(function () {
  var rows = {};
  document.querySelectorAll('.titlename').forEach(function (title) {
    var cell = title.parentElement && title.parentElement.nextElementSibling;
    if (cell) rows[title.textContent] = cell.textContent;
  });
  function has(kind) {
    try {
      var context = document.createElement('canvas').getContext(kind);
      if (!context) return false;
      var lose = context.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      return true;
    } catch (e) { return false; }
  }
  return JSON.stringify({ renderer: rows['Renderer'] || '', gl: rows['GL_RENDERER'] || '',
                          webgl1: has('webgl'), webgl2: has('webgl2') });
})()
)JS";

constexpr guint giveUpMilliseconds = 15000;

std::string policyOf(WebKitWebView* view)
{
    switch (webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view))) {
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS: return "always";
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER: return "never";
    }
    return "unknown";
}

std::optional<double> refreshRateOf(GtkWidget* widget)
{
    GtkNative* native = gtk_widget_get_native(widget);
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    if (!surface) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface);
    const int millihertz = monitor ? gdk_monitor_get_refresh_rate(monitor) : 0;
    if (millihertz <= 0) return std::nullopt;
    return millihertz / 1000.0;
}

// Lives from the start of the hidden view's load until it has answered.
class ReportPage {
public:
    ReportPage(WebKitWebView* game, GraphicsReport report, std::function<void(const GraphicsReport&)> done)
        : report_(std::move(report)), done_(std::move(done))
    {
        auto* content = webkit_user_content_manager_new();
        view_ = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", game, "user-content-manager", content, nullptr))));
        g_object_unref(content);
        g_signal_connect(view_.get(), "load-changed", G_CALLBACK(&ReportPage::onLoadChanged), this);
        g_signal_connect(view_.get(), "load-failed", G_CALLBACK(&ReportPage::onLoadFailed), this);
        timeout_ = g_timeout_add(giveUpMilliseconds, &ReportPage::onTimeout, this);
        webkit_web_view_load_uri(view_.get(), "webkit://gpu");
    }

private:
    static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
    {
        if (event != WEBKIT_LOAD_FINISHED) return;
        auto* self = static_cast<ReportPage*>(data);
        if (self->asked_ || self->ended_) return;
        self->asked_ = true;
        self->reading_ = true;
        webkit_web_view_evaluate_javascript(view, readReport, -1, nullptr, nullptr, nullptr, &ReportPage::onRead, self);
    }

    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer data)
    {
        static_cast<ReportPage*>(data)->end();
        return TRUE;
    }

    static gboolean onTimeout(gpointer data)
    {
        auto* self = static_cast<ReportPage*>(data);
        self->timeout_ = 0;
        self->end();
        return G_SOURCE_REMOVE;
    }

    static void onRead(GObject* view, GAsyncResult* result, gpointer data)
    {
        auto* self = static_cast<ReportPage*>(data);
        self->reading_ = false;
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        g_clear_error(&error);
        if (self->ended_) {
            // Given up on meanwhile: only the clean-up is left.
            if (value) g_object_unref(value);
            self->release();
            return;
        }
        if (value && jsc_value_is_string(value)) {
            char* answer = jsc_value_to_string(value);
            if (const auto read = JsonText::parse(answer ? answer : ""); read && read->isObject()) {
                const auto text = [&](const char* key) {
                    const JsonValue* found = read->find(key);
                    return found && found->isString() ? found->asString() : std::string();
                };
                const auto flag = [&](const char* key) {
                    const JsonValue* found = read->find(key);
                    return found && found->isBool() && found->asBool();
                };
                self->report_.renderer = text("renderer");
                self->report_.glRenderer = text("gl");
                self->report_.webgl1 = flag("webgl1");
                self->report_.webgl2 = flag("webgl2");
            }
            g_free(answer);
        }
        if (value) g_object_unref(value);
        self->end();
    }

    // Answers once; the page goes once its script has answered too.
    void end()
    {
        if (ended_) return;
        ended_ = true;
        if (timeout_) g_source_remove(timeout_);
        timeout_ = 0;
        g_signal_handlers_disconnect_by_data(view_.get(), this);
        if (done_) done_(report_);
        if (!reading_) release();
    }

    // From an idle callback: never inside one of the view's own signals.
    void release()
    {
        g_idle_add_once([](gpointer data) { delete static_cast<ReportPage*>(data); }, this);
    }

    GObjectPtr<WebKitWebView> view_;
    GraphicsReport report_;
    std::function<void(const GraphicsReport&)> done_;
    guint timeout_ = 0;
    bool asked_ = false;
    bool reading_ = false;
    bool ended_ = false;
};

} // namespace

void GtkWebKitView::reportGraphics(std::function<void(const GraphicsReport&)> done)
{
    GraphicsReport report;
    report.accelerationPolicy = policyOf(view_.get());
    report.refreshRate = refreshRateOf(widget());
    new ReportPage(view_.get(), std::move(report), std::move(done));
}

} // namespace platform::gtk
