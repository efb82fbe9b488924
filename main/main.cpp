#include <future>
#include <memory>

#include "main/app/AppDelegate.h"
#include "main/app/Bundle.h"
#include "main/app/EngineGate.h"
#include "main/app/EngineGraphics.h"
#include "main/app/EngineSandbox.h"
#include "main/app/EntryPoint.h"
#include "main/common/Environment.h"
#include "main/app/GpuDriver.h"
#include "main/common/Log.h"
#include "main/selftest/SelfTest.h"
#include "main/app/SettingsFile.h"
#include "main/update/UpdateLaunch.h"
#include "main/update/UpdateTrial.h"
#include "platform/AudioOutputRead.h"
#include "platform/GraphicsDriver.h"
#include "platform/Platform.h"
#include "platform/UpdateServices.h"
#include "platform/WebSandboxProbe.h"

namespace {
// The toolkit reaches its delegate only through callbacks; the process holds it here.
std::shared_ptr<AppDelegate> theDelegate;
} // namespace

int main(int argc, char** argv)
{
    EntryPoint::ignoreFileSizeSignal();
    const std::vector<std::string> arguments(argv, argv + argc);
    // Before anything of the toolkit exists: the self-test needs no display and no session bus.
    if (EntryPoint::wantsSelfTest(arguments))
        return SelfTest::run(SelfTest::currentContext([] { return platform::readDefaultOutputDeviceId(1.0); }));
    if (arguments.size() == 3 && arguments[1] == UpdateTrial::finishSwitch) return UpdateTrial::run(arguments[2]);
    // Held for the life of the process: a swap never moves the copy this runs from.
    const auto session = UpdateLaunch::recoverUpdate(Bundle::location(), argv);

    // The engine reads its renderer switch from the environment; set while no
    // other thread runs.
    GpuDriver::prepare(Environment::flag("VESK_DEBUG"));
    // The sandbox check runs beside the toolkit's start and is waited for only
    // when the engine is first used, so a working sandbox costs no time.
    std::shared_ptr<platform::WebSandboxProbe> probe;
    if (EngineSandbox::wantsProbe()) probe = platform::WebSandboxProbe::start();

    // Without an EGL driver the engine's web process ends as it starts; asked
    // beside the toolkit's start like the sandbox.
    auto graphics = std::async(std::launch::async, platform::missingEglDriver).share();
    platform::UpdateServices* dialogs = nullptr;

    auto platform = platform::makeNativePlatform();
    EngineGate engine(platform->engine(), [probe, graphics, &dialogs, &platform] {
        EngineSandbox::apply([probe] { return probe ? probe->result() : std::nullopt; });
        if (const auto missing = graphics.get()) {
            const auto refusal = EngineGraphics::refusal(*missing);
            Log::line(refusal.line, true);
            if (dialogs && !Environment::flag("VESK_SMOKE"))
                dialogs->dialogs().runAlert({refusal.title, refusal.text, platform::AlertStyle::warning, {"Quit"}});
            platform->toolkit().exit(1);
        }
    });
    platform->toolkit().preferences().open(std::make_shared<SettingsFile>(SettingsFile::defaultPath()));
    platform->toolkit().setIcon(Bundle::resources() + "/icons", "korrowan");
    // A smoke test must run the game itself, never pass by handing over to a running one.
    if (!Environment::flag("VESK_SMOKE")) platform->toolkit().setSingleInstance(Bundle::location());
    theDelegate = AppDelegate::make(platform->toolkit(), engine, Bundle::version());
    const auto updateServices = platform::makeNativeUpdateServices();
    theDelegate->updateServices = updateServices.get();
    dialogs = updateServices.get();
    const int status = platform->toolkit().run([] { theDelegate->applicationDidFinishLaunching(); });
    // The save and the settings are on disk by now. Leave without tearing the
    // engine down: its shutdown can wait on a busy web process indefinitely.
    platform->toolkit().exit(status);
}
