#pragma once
// The platform the shell runs on: the toolkit and the web engine together.
#include <memory>

#include "platform/Toolkit.h"
#include "platform/WebEngine.h"

namespace platform {

struct Platform {
    virtual ~Platform() = default;
    virtual Toolkit& toolkit() = 0;
    virtual WebEngine& engine() = 0;
};

// The native backend of this build.
std::unique_ptr<Platform> makeNativePlatform();

} // namespace platform
