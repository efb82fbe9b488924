// The update services of the GTK backend, with the main loop as the way back.
#include <glib.h>

#include "platform/UpdateServices.h"
#include "platform/gtk/GtkDialogs.h"
#include "platform/gtk/GtkDispatch.h"
#include "platform/gtk/GtkHttpClient.h"
#include "platform/linux/ModuleArchiveExtractor.h"
#include "platform/linux/PosixProcesses.h"

namespace platform {
namespace {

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
    gtk::GtkDispatch dispatch_;
    // The archive module is loaded by the first extraction.
    posix::ModuleArchiveExtractor archives_;
    posix::PosixProcesses processes_;
};

} // namespace

std::unique_ptr<UpdateServices> makeNativeUpdateServices() { return std::make_unique<GtkUpdateServices>(); }

} // namespace platform
