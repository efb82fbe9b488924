#pragma once
// The system's default audio output device.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Subscription.h"

namespace platform {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Calls `read` on the main thread with the default output device's id: once
    // when the first answer is in, then each time the device may have changed
    // (possibly with the same id again). The id is opaque; 0 means unknown, no
    // device or no audio service. Never waits for the service.
    virtual std::unique_ptr<Subscription> watchDefaultOutput(std::function<void(std::uint32_t id)> read) = 0;
};

} // namespace platform
