// The audio module's entry points, loaded by ModuleAudioOutput.
#include "platform/AudioOutputRead.h"
#include "platform/gtk/PulseAudioOutput.h"
#include "platform/linux/ModuleAudioOutput.h"

// C linkage keeps the name unmangled, so that the lookup by name finds it. The caller owns the new
// object.
extern "C" __attribute__((visibility("default"))) platform::AudioOutput* vesk_make_audio_output()
{
    return new platform::gtk::PulseAudioOutput();
}

// Needs no output object, only the timeout.
extern "C" __attribute__((visibility("default"))) std::uint32_t vesk_read_default_output(double timeoutSeconds)
{
    return platform::readDefaultOutputDeviceId(timeoutSeconds);
}
