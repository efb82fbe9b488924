// The update services of the GTK backend, with the main loop as the way back.
#include <glib.h>
#include <thread>

#include "platform/UpdateServices.h"
#include "platform/gtk/GtkDialogs.h"
#include "platform/gtk/GtkHttpClient.h"
#include "platform/linux/ModuleArchiveExtractor.h"
#include "platform/linux/PosixProcesses.h"

namespace platform {
namespace {

class GtkDispatch : public Dispatch {
public:
    // The thread is detached and nobody joins it, so a job must own, or keep alive, what it uses.
    void background(std::function<void()> job) override { std::thread(std::move(job)).detach(); }

    void main(std::function<void()> action) override
    {
        // A null context means the default one, which the main loop runs. Called on the thread
        // that owns that context, the action runs at once, before main() returns; from a worker it
        // is queued.
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &GtkDispatch::run,
                                   new std::function<void()>(std::move(action)), &GtkDispatch::drop);
    }

private:
    static gboolean run(gpointer action)
    {
        (*static_cast<std::function<void()>*>(action))();
        return G_SOURCE_REMOVE;
    }
    // GLib calls this when it is done with the action, so the heap copy made in main() is freed
    // here and not in run().
    static void drop(gpointer action) { delete static_cast<std::function<void()>*>(action); }
};

// Owns the services and hands out references, which are valid only as long as this object lives.
class GtkUpdateServices : public UpdateServices {
public:
    HttpClient& http() override { return http_; }
    Dialogs& dialogs() override { return dialogs_; }
    Dispatch& dispatch() override { return dispatch_; }
    ArchiveExtractor& archives() override { return archives_; }
    Processes& processes() override { return processes_; }
    std::string temporaryFolder() override { return g_get_tmp_dir(); }

private:
    gtk::GtkHttpClient http_;
    gtk::GtkDialogs dialogs_;
    GtkDispatch dispatch_;
    // The archive module is loaded by the first extraction.
    posix::ModuleArchiveExtractor archives_;
    posix::PosixProcesses processes_;
};

} // namespace

std::unique_ptr<UpdateServices> makeNativeUpdateServices() { return std::make_unique<GtkUpdateServices>(); }

} // namespace platform
