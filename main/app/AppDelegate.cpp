#include "main/app/AppDelegate.h"

#include <cerrno>
#include <cstring>

#include "main/app/Bundle.h"
#include "main/common/Environment.h"
#include "main/game/GameFiles.h"
#include "main/common/Log.h"
#include "main/update/UpdateRollback.h"

namespace {
constexpr double smokeTimeoutSeconds = 40;
}

std::shared_ptr<AppDelegate> AppDelegate::make(platform::Toolkit& toolkit, platform::WebEngine& engine,
                                               std::string version)
{
    auto delegate = std::make_shared<AppDelegate>(toolkit, engine, std::move(version));
    toolkit.setApplicationDelegate(delegate);
    return delegate;
}

AppDelegate::AppDelegate(platform::Toolkit& toolkit, platform::WebEngine& engine, std::string versionText)
    : version(std::move(versionText))
    , debug(Environment::flag("VESK_DEBUG"))
    , smoke(Environment::flag("VESK_SMOKE"))
    , saves{SaveStore::defaultDirectory()}
    , bridge(std::make_shared<BridgeHandler>())
    , toolkit_(toolkit)
    , engine_(engine)
    , updateConfirmation_(Environment::value(UpdateRollback::confirmVariable))
{
}

void AppDelegate::holdSaveFolder()
{
    if (saveLock_ || saveLockRefused_) return;
    int failure = 0;
    // Before the first read: what a killed write left is garbage, up to megabytes
    // each; but only a process alone on the folder can tell it from a live write.
    saveLock_ = SaveFolderLock::take(saves.dir, [this] { saves.removeTemporaryFiles(); }, &failure);
    if (saveLock_) return;
    // A missing folder is locked once a save creates it.
    if (failure == ENOENT) return;
    saveLockRefused_ = true;
    if (debug)
        Log::line(std::string("save folder not locked (") + std::strerror(failure) +
                      "); its temporary files are left alone",
                  true);
}

MouseCapture& AppDelegate::mouse()
{
    if (!mouse_) mouse_ = std::make_unique<MouseCapture>(weak_from_this(), toolkit_);
    return *mouse_;
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Only now, after a second start has handed over to a running one.
    holdSaveFolder();
    // Also in smoke-test mode: the menu reads its settings.
    updater = std::make_shared<Updater>(toolkit_, "vesk", "Korrowan", version, updateServices);
    if (Bundle::isAppBundle()) updater->takeRollbackNote(Bundle::location());
    buildMenu();
    buildWindow();
    observeVisibility();
    watchAudioOutput();

    if (smoke) {
        std::weak_ptr<AppDelegate> weak = weak_from_this();
        platform::Toolkit& toolkit = toolkit_;
        smokeTimer_ = toolkit_.schedule(smokeTimeoutSeconds, [weak, &toolkit] {
            if (const auto self = weak.lock()) {
                self->finishSaves();
                Log::line("smoke test: no 'ready' within 40 s", true);
            }
            toolkit.exit(1);
        });
    } else {
        updater->start();
        toolkit_.activate();
    }

    Log::line("Korrowan " + version + " \u00B7 game: " + GameFiles::root() + " \u00B7 saves: " + saves.dir);
}
