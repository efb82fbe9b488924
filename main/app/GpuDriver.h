#pragma once
// GPU drivers the web engine mishandles: the NVIDIA proprietary driver cannot
// hand it the GPU buffers its DMA-BUF renderer allocates by default ("Failed
// to create GBM buffer", a black or white window). Shared-memory buffers keep
// the renderer, and with it GPU rendering, and avoid them.
// https://bugs.webkit.org/show_bug.cgi?id=262607 (Debian: https://bugs.debian.org/1039720)
#include <functional>
#include <optional>
#include <string>

namespace GpuDriver {

inline constexpr const char* sharedMemoryVariable = "WEBKIT_DMABUF_RENDERER_FORCE_SHM";

// How the NVIDIA proprietary driver shows in the system whose root folder is
// `root` ("" for the running one): its /proc version file, or a DRM device
// bound to the "nvidia" driver. None when it is not in use.
std::optional<std::string> nvidiaProprietary(const std::string& root);

// What the shell sets before the engine starts, and why.
struct Setting {
    std::string variable;
    std::string value;
    std::string reason;
    friend bool operator==(const Setting&, const Setting&) = default;
};

// The rule: on the NVIDIA proprietary driver, when the player has set none of
// the engine's renderer variables (`isSet` tells), shared-memory buffers.
// Nothing otherwise: the engine's own choice stands.
std::optional<Setting> rule(const std::string& root, const std::function<bool(const char*)>& isSet);

// Before the engine starts: applies the rule to this system and environment,
// with one line saying why in debug mode.
void prepare(bool debug);

} // namespace GpuDriver
