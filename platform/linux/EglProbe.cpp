// The engine's EGL library asked for its default display, the way the
// engine's processes ask first: a dispatcher (libglvnd) without any vendor
// driver answers with none.
#include "platform/GraphicsDriver.h"

#include <cstdio>
#include <dlfcn.h>

namespace platform {

std::optional<std::string> missingEglDriver()
{
    void* library = ::dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = ::dlerror();
        return std::string("libEGL.so.1 cannot be loaded: ") + (reason ? reason : "unknown error");
    }
    using GetDisplay = void* (*)(void*);
    using GetError = int (*)();
    const auto getDisplay = reinterpret_cast<GetDisplay>(::dlsym(library, "eglGetDisplay"));
    const auto getError = reinterpret_cast<GetError>(::dlsym(library, "eglGetError"));
    if (!getDisplay) return std::string("libEGL.so.1 has no eglGetDisplay");
    // EGL_DEFAULT_DISPLAY and EGL_NO_DISPLAY are both null.
    if (getDisplay(nullptr)) return std::nullopt;
    char code[16] = "unknown";
    if (getError) std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(getError()));
    return std::string("no EGL driver gave a display (EGL error ") + code + ")";
}

} // namespace platform
