/*
 * Looks for the NVIDIA proprietary driver and, unless the player has chosen a renderer, publishes
 * one variable that moves the engine to shared-memory buffers. Detection and rule take the root
 * folder and the variable lookup as parameters, so they can run against a made-up system;
 * prepare() supplies the real ones.
 */
#include "main/app/GpuDriver.h"

#include <array>
#include <cstdlib>
#include <filesystem>

#include "main/common/Environment.h"
#include "main/common/Log.h"

namespace GpuDriver {
namespace {

// Each of these is the player's own choice of renderer, which wins. The shell
// never sets WEBKIT_DISABLE_DMABUF_RENDERER: since WebKitGTK 2.44 it leaves
// the engine no accelerated backing store, so everything is drawn on the CPU.
constexpr std::array<const char*, 6> playerVariables{
    "WEBKIT_DISABLE_DMABUF_RENDERER",     "WEBKIT_FORCE_DMABUF_RENDERER",    sharedMemoryVariable,
    "WEBKIT_DMABUF_RENDERER_DISABLE_GBM", "WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_FORCE_COMPOSITING"};

} // namespace

std::optional<std::string> nvidiaProprietary(const std::string& root)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string version = "/proc/driver/nvidia/version";
    // The path is returned without `root`, as it goes into the logged reason.
    if (fs::exists(root + version, ec)) return version;

    const std::string drm = "/sys/class/drm";
    // A missing folder sets ec, so the loop body never runs and the result is none.
    for (fs::directory_iterator it(root + drm, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const fs::path driver = fs::read_symlink(it->path() / "device" / "driver", ec);
        if (ec) {
            // Entries without a driver link fail here; the loop condition tests ec, so leaving it
            // set would end the search before the remaining devices.
            ec.clear();
            continue;
        }
        // Only the last component of the link's target counts, so its relative path does not
        // matter.
        if (driver.filename() == "nvidia") return drm + "/" + name + " is driven by nvidia";
    }
    return std::nullopt;
}

std::optional<Setting> rule(const std::string& root, const std::function<bool(const char*)>& isSet)
{
    // Tested before the driver, so a player's choice also spares the file system search.
    for (const char* name : playerVariables)
        if (isSet(name)) return std::nullopt;
    const auto driver = nvidiaProprietary(root);
    if (!driver) return std::nullopt;
    return Setting{sharedMemoryVariable, "1",
                   "the NVIDIA proprietary driver is in use (" + *driver +
                       "), which cannot give the engine its GPU buffers"};
}

void prepare(bool debug)
{
    // Presence alone counts: a variable set to an empty string still blocks the rule.
    const auto setting = rule("", [](const char* name) { return std::getenv(name) != nullptr; });
    if (!setting) return;
    Environment::publishForEngine(setting->variable.c_str(), setting->value);
    if (debug)
        Log::line("the web engine renders on the GPU into shared-memory buffers (" + setting->variable + "=" +
                  setting->value + "): " + setting->reason);
}

} // namespace GpuDriver
