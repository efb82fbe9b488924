#include "main/app/GpuDriver.h"

#include <array>
#include <cstdlib>
#include <filesystem>

#include "main/common/Log.h"

namespace GpuDriver {
namespace {

// Each of these is the player's own choice of renderer, which wins.
constexpr std::array<const char*, 5> playerVariables{dmabufOffVariable, "WEBKIT_FORCE_DMABUF_RENDERER",
                                                     "WEBKIT_DMABUF_RENDERER_FORCE_SHM",
                                                     "WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_FORCE_COMPOSITING"};

} // namespace

std::optional<std::string> nvidiaProprietary(const std::string& root)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string version = "/proc/driver/nvidia/version";
    if (fs::exists(root + version, ec)) return version;

    const std::string drm = "/sys/class/drm";
    for (fs::directory_iterator it(root + drm, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const fs::path driver = fs::read_symlink(it->path() / "device" / "driver", ec);
        if (ec) {
            ec.clear();
            continue;
        }
        if (driver.filename() == "nvidia") return drm + "/" + name + " is driven by nvidia";
    }
    return std::nullopt;
}

std::optional<std::string> dmabufRendererOff(const std::string& root, const std::function<bool(const char*)>& isSet)
{
    for (const char* name : playerVariables)
        if (isSet(name)) return std::nullopt;
    return nvidiaProprietary(root);
}

void prepare(bool debug)
{
    const auto reason = dmabufRendererOff("", [](const char* name) { return std::getenv(name) != nullptr; });
    if (!reason) return;
    ::setenv(dmabufOffVariable, "1", 1);
    if (debug)
        Log::line("the web engine's DMA-BUF renderer is off: the NVIDIA proprietary driver is in use (" + *reason +
                  "), with which it shows a blank window");
}

} // namespace GpuDriver
