#include "main/audio/AudioDeviceWatcher.h"

AudioDeviceWatcher::AudioDeviceWatcher(platform::AudioOutput& output, std::function<void()> onChange)
    : onChange_(std::move(onChange))
{
    listener_ = output.watchDefaultOutput([this](std::uint32_t id) { read(id); });
}

void AudioDeviceWatcher::read(std::uint32_t id)
{
    // The service answers after start-up; its first answer is the starting point.
    if (firstRead_) {
        firstRead_ = false;
        last_ = id;
        return;
    }
    if (id == last_) return;
    last_ = id;
    if (onChange_) onChange_();
}
