#include "platform/gtk/GtkToolkit.h"

#include <cstdio>
#include <unistd.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include "platform/gtk/GtkGameWindow.h"
#include "platform/gtk/GtkMainLoopProbe.h"
#include "platform/gtk/GtkMenuBar.h"
#include "platform/gtk/GtkTimer.h"
#include "platform/linux/LaunchEnvironment.h"

namespace platform::gtk {

GtkToolkit::GtkToolkit() = default;
GtkToolkit::~GtkToolkit()
{
    for (guint source : signalSources_)
        if (source) g_source_remove(source);
}

int GtkToolkit::run(std::function<void()> didFinishLaunching)
{
    didFinishLaunching_ = std::move(didFinishLaunching);
    // Unique per bundle when asked (a second start presents this one); without a
    // session bus GApplication runs every start on its own.
    application_ = GObjectPtr<GtkApplication>::adopt(gtk_application_new(
        applicationId().c_str(), instanceKey_.empty() ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS));
    g_signal_connect(application_.get(), "activate", G_CALLBACK(&GtkToolkit::onActivate), this);
    if (!instanceKey_.empty() && !registerInstance()) return 1;
    watchQuitRequests();
    // Only the program name: the shell's own switches are not GTK's business.
    char programName[] = "korrowan";
    char* arguments[] = {programName, nullptr};
    MainLoopProbe::startIfAsked();
    return g_application_run(G_APPLICATION(application_.get()), 1, arguments);
}

// Registering asks the session bus, and a running instance, who is first. On a
// loaded machine either may not answer in time; GApplication alone would end
// the start with a bare "Failed to register". Ask again, then say why we stop.
bool GtkToolkit::registerInstance()
{
    constexpr int attempts = 3;
    for (int attempt = 1;; ++attempt) {
        GError* error = nullptr;
        if (g_application_register(G_APPLICATION(application_.get()), nullptr, &error)) return true;
        if (attempt == attempts) {
            g_printerr("[native] the running Korrowan did not answer, so this start ends (%s)\n",
                       error ? error->message : "unknown error");
            g_clear_error(&error);
            return false;
        }
        g_clear_error(&error);
        g_usleep(500 * 1000);
    }
}

void GtkToolkit::onActivate(GApplication*, gpointer data)
{
    auto* self = static_cast<GtkToolkit*>(data);
    if (self->launched_) {
        self->activate();
        return;
    }
    self->launched_ = true;
    self->applyIcon();
    if (self->didFinishLaunching_) self->didFinishLaunching_();
}

void GtkToolkit::activate()
{
    if (mainWindow_) gtk_window_present(mainWindow_);
}

void GtkToolkit::exit(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    // Leave at once: the engine's threads must not run static destructors with us.
    ::_exit(status);
}

std::optional<Rect> GtkToolkit::visibleArea() const
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkMonitor* monitor = nullptr;
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
        monitor = gdk_x11_display_get_primary_monitor(display);
        if (monitor) g_object_ref(monitor);
    }
#endif
    if (!monitor) {
        GListModel* monitors = gdk_display_get_monitors(display);
        if (g_list_model_get_n_items(monitors) == 0) return std::nullopt;
        monitor = GDK_MONITOR(g_list_model_get_item(monitors, 0));
    }
    GdkRectangle area{};
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_MONITOR(monitor)) gdk_x11_monitor_get_workarea(monitor, &area);
    else
#endif
        gdk_monitor_get_geometry(monitor, &area);
    g_object_unref(monitor);
    if (area.width <= 0 || area.height <= 0) return std::nullopt;
    return Rect{static_cast<double>(area.x), static_cast<double>(area.y), static_cast<double>(area.width),
                static_cast<double>(area.height)};
}

std::unique_ptr<Window> GtkToolkit::createWindow(Size contentSize)
{
    auto window = std::make_unique<GtkGameWindow>(application_.get(), contentSize, settings_);
    mainWindow_ = window->gtkWindow();
    watchWindowClose(mainWindow_);
    return window;
}

std::unique_ptr<Timer> GtkToolkit::schedule(double seconds, std::function<void()> action)
{
    return std::make_unique<GtkTimer>(seconds, std::move(action));
}

namespace {
// The browser starts with the player's own environment, never a portable
// copy's library and data folders.
GAppLaunchContext* playerLaunchContext()
{
    GAppLaunchContext* context = g_app_launch_context_new();
    for (const auto& [name, value] : posix::LaunchEnvironment::changes(environ)) {
        if (value) g_app_launch_context_setenv(context, name.c_str(), value->c_str());
        else g_app_launch_context_unsetenv(context, name.c_str());
    }
    return context;
}
} // namespace

void GtkToolkit::openURL(const std::string& url)
{
    GAppLaunchContext* context = playerLaunchContext();
    g_app_info_launch_default_for_uri_async(url.c_str(), context, nullptr, nullptr, nullptr);
    g_object_unref(context);
}

// Settings, menu bar, About panel and desktop identity.

std::unique_ptr<MenuBar> GtkToolkit::setMainMenu(std::vector<Menu> menus)
{
    return std::make_unique<GtkMenuBar>(application_.get(), std::move(menus), *this);
}

void GtkToolkit::showAboutPanel(const AboutPanelOptions& options)
{
    if (!about_) about_ = std::make_unique<GtkAboutPanel>();
    about_->show(options, mainWindow_, iconName_);
}

void GtkToolkit::setIcon(const std::string& folder, const std::string& name)
{
    iconFolder_ = folder;
    iconName_ = name;
}

void GtkToolkit::setSingleInstance(const std::string& key) { instanceKey_ = key; }

std::string GtkToolkit::applicationId() const
{
    if (instanceKey_.empty()) return "com.zindle.Korrowan";
    // A D-Bus name element may not start with a digit, hence the "h".
    char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, instanceKey_.c_str(), -1);
    std::string id = "com.zindle.Korrowan.h" + std::string(digest, 16);
    g_free(digest);
    return id;
}

void GtkToolkit::applyIcon()
{
    GdkDisplay* display = gdk_display_get_default();
    if (iconName_.empty() || !display) return;
    if (!iconFolder_.empty())
        gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(display), iconFolder_.c_str());
    gtk_window_set_default_icon_name(iconName_.c_str());
}

// Launch results: the launcher's own error text names the failure.
void GtkToolkit::launchURL(const std::string& url, LaunchDone done)
{
    GAppLaunchContext* context = playerLaunchContext();
    g_app_info_launch_default_for_uri_async(
        url.c_str(), context, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<LaunchDone> report(static_cast<LaunchDone*>(data));
            GError* error = nullptr;
            if (g_app_info_launch_default_for_uri_finish(result, &error)) return (*report)(std::nullopt);
            std::string text = error && error->message ? error->message : "unknown error";
            g_clear_error(&error);
            (*report)(std::move(text));
        },
        new LaunchDone(std::move(done)));
    g_object_unref(context);
}

} // namespace platform::gtk
