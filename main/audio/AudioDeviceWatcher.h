#pragma once
// Notices changes of the system's default audio output device.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/AudioOutput.h"

class AudioDeviceWatcher {
public:
    // `onChange` runs once per real change of the device, never for the first
    // reading and never for a notice that leaves the device as it was.
    AudioDeviceWatcher(platform::AudioOutput& output, std::function<void()> onChange);
    AudioDeviceWatcher(const AudioDeviceWatcher&) = delete;
    AudioDeviceWatcher& operator=(const AudioDeviceWatcher&) = delete;

    // The device seen most recently; 0 while unknown.
    std::uint32_t last() const { return last_; }

private:
    void read(std::uint32_t id);

    std::function<void()> onChange_;
    std::uint32_t last_ = 0;
    bool firstRead_ = true;
    // Last, so it is unregistered before the rest goes.
    std::unique_ptr<platform::Subscription> listener_;
};
