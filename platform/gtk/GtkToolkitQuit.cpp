// Every way of quitting reaches the application delegate: the shell's own
// requests ask should-terminate first; signals and the session ending go
// straight to will-terminate.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <glib-unix.h>

#include "platform/gtk/GtkToolkit.h"

namespace platform::gtk {

void GtkToolkit::setApplicationDelegate(std::weak_ptr<ApplicationDelegate> delegate)
{
    appDelegate_ = std::move(delegate);
}

void GtkToolkit::watchQuitRequests()
{
    // Watched on the main loop, so the flush runs as ordinary main-thread work.
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    for (std::size_t i = 0; i < std::size(signals); ++i)
        if (!signalSources_[i]) signalSources_[i] = g_unix_signal_add(signals[i], &GtkToolkit::onSystemQuit, this);
    // The session manager reports a logout or shutdown through query-end.
    g_object_set(application_.get(), "register-session", TRUE, nullptr);
    g_signal_connect(application_.get(), "query-end", G_CALLBACK(&GtkToolkit::onQueryEnd), this);
}

void GtkToolkit::watchWindowClose(GtkWindow* window)
{
    g_signal_connect(window, "close-request", G_CALLBACK(&GtkToolkit::onCloseRequest), this);
}

void GtkToolkit::terminate()
{
    if (ending_) {
        stopWaiting_ = true;
        return;
    }
    auto delegate = appDelegate_.lock();
    if (!delegate || delegate->applicationShouldTerminate() == TerminateReply::now) endApplication();
    else awaitingReply_ = true;
}

void GtkToolkit::replyToShouldTerminate(bool terminate)
{
    if (!awaitingReply_) return;
    awaitingReply_ = false;
    if (terminate) endApplication();
}

void GtkToolkit::endApplication()
{
    // A further request while will-terminate waits ends the wait at once.
    if (ending_) {
        stopWaiting_ = true;
        return;
    }
    ending_ = true;
    awaitingReply_ = false;
    if (auto delegate = appDelegate_.lock()) delegate->applicationWillTerminate();
    if (application_) g_application_quit(G_APPLICATION(application_.get()));
}

void GtkToolkit::runFor(double seconds)
{
    stopWaiting_ = false;
    bool elapsed = false;
    const auto ms = static_cast<guint>(std::max(0.0, seconds) * 1000.0 + 0.5);
    const guint source = g_timeout_add(
        ms, [](gpointer flag) -> gboolean { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; }, &elapsed);
    while (!elapsed && !stopWaiting_) g_main_context_iteration(nullptr, TRUE);
    if (!elapsed) g_source_remove(source);
}

// The flush runs from an idle callback, not inside the signal's own dispatch:
// GLib does not dispatch a source again while it runs, and a second signal
// during the wait must still end it.
void GtkToolkit::endApplicationSoon()
{
    if (ending_) {
        stopWaiting_ = true;
        return;
    }
    armQuitDeadline();
    g_idle_add_once([](gpointer self) { static_cast<GtkToolkit*>(self)->endApplication(); }, this);
}

// A quit the system asked for ends the process even if the main thread never
// comes back (a modal loop, a wait on a hung web process): a logout must not
// hang on the game. Past the flush, a save is either on disk or still the old one.
void GtkToolkit::armQuitDeadline()
{
    if (quitDeadlineArmed_) return;
    quitDeadlineArmed_ = true;
    std::thread([] {
        std::this_thread::sleep_for(quitDeadline);
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(0);
    }).detach();
}

gboolean GtkToolkit::onSystemQuit(gpointer data)
{
    static_cast<GtkToolkit*>(data)->endApplicationSoon();
    return G_SOURCE_CONTINUE;
}

void GtkToolkit::onQueryEnd(GtkApplication*, gpointer data) { static_cast<GtkToolkit*>(data)->endApplicationSoon(); }

gboolean GtkToolkit::onCloseRequest(GtkWindow* window, gpointer data)
{
    auto* self = static_cast<GtkToolkit*>(data);
    auto delegate = self->appDelegate_.lock();
    if (delegate && !delegate->applicationShouldTerminateAfterLastWindowClosed()) {
        gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
        return TRUE;
    }
    // The window stays until the application ends, so the page can still answer.
    self->terminate();
    return TRUE;
}

} // namespace platform::gtk
