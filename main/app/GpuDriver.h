#pragma once
// GPU drivers the web engine mishandles: with the NVIDIA proprietary driver
// its DMA-BUF renderer leaves the window blank or white.
#include <functional>
#include <optional>
#include <string>

namespace GpuDriver {

inline constexpr const char* dmabufOffVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";

// How the NVIDIA proprietary driver shows in the system whose root folder is
// `root` ("" for the running one): its /proc version file, or a DRM device
// bound to the "nvidia" driver. None when it is not in use.
std::optional<std::string> nvidiaProprietary(const std::string& root);

// Why the DMA-BUF renderer goes off, or none: the driver is in use and the
// player has set none of the engine's renderer variables (`isSet` tells).
std::optional<std::string> dmabufRendererOff(const std::string& root,
                                             const std::function<bool(const char*)>& isSet);

// Before the engine starts: applies the rule to this system and environment,
// with one line saying why in debug mode.
void prepare(bool debug);

} // namespace GpuDriver
