#pragma once
// One look at the default audio output device, for callers without a main loop.
#include <cstdint>

namespace platform {

// The default output device's id as the audio output watcher reads it (0 means
// unknown). Runs its own short-lived loop and gives up after `timeoutSeconds`:
// no service, no display or no answer in time all read 0.
std::uint32_t readDefaultOutputDeviceId(double timeoutSeconds);

} // namespace platform
