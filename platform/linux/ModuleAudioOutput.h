#pragma once
// The default audio output through the bundle's audio module, loaded at the
// first watch: the sound server's client library and the codecs it links stay
// out of the start. Without the module the device reads unknown.
#include <memory>
#include <optional>

#include "platform/AudioOutput.h"
#include "platform/linux/SharedModule.h"

namespace platform::posix {

// The module's entry points: a new output (the caller owns it), and one look at
// the device for callers without a main loop (see AudioOutputRead.h).
using MakeAudioOutput = AudioOutput*();
using ReadAudioOutput = std::uint32_t(double timeoutSeconds);
inline constexpr const char* audioModuleName = "vesk_audio.so";
inline constexpr const char* audioModuleOutputEntry = "vesk_make_audio_output";
inline constexpr const char* audioModuleReadEntry = "vesk_read_default_output";

class ModuleAudioOutput : public AudioOutput {
public:
    // Main thread only, like every output.
    std::unique_ptr<Subscription> watchDefaultOutput(std::function<void(std::uint32_t id)> read) override;

private:
    bool tried_ = false;
    std::optional<SharedModule> module_;
    // After the module, so it goes before the code it runs.
    std::unique_ptr<AudioOutput> output_;
};

} // namespace platform::posix
