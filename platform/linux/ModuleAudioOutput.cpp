#include "platform/linux/ModuleAudioOutput.h"

#include <cstdio>

#include "platform/AudioOutputRead.h"

namespace platform::posix {

namespace {

class NoWatch : public Subscription {};

std::optional<SharedModule> openAudioModule()
{
    auto opened = SharedModule::open(audioModuleName);
    if (auto* problem = std::get_if<std::string>(&opened)) {
        std::fprintf(stderr, "[native] audio output unknown: %s\n", problem->c_str());
        return std::nullopt;
    }
    return std::move(std::get<SharedModule>(opened));
}

} // namespace

std::unique_ptr<Subscription> ModuleAudioOutput::watchDefaultOutput(std::function<void(std::uint32_t)> read)
{
    if (!tried_) {
        tried_ = true;
        module_ = openAudioModule();
        auto* make = module_ ? module_->entry<MakeAudioOutput>(audioModuleOutputEntry) : nullptr;
        if (make) output_.reset(make());
    }
    if (!output_) return std::make_unique<NoWatch>();
    return output_->watchDefaultOutput(std::move(read));
}

} // namespace platform::posix

namespace platform {

std::uint32_t readDefaultOutputDeviceId(double timeoutSeconds)
{
    // Like the watcher: without the module the device is unknown. Loaded for
    // this one look only, by a process that does nothing else with sound.
    const auto module = posix::openAudioModule();
    auto* read = module ? module->entry<posix::ReadAudioOutput>(posix::audioModuleReadEntry) : nullptr;
    return read ? read(timeoutSeconds) : 0;
}

} // namespace platform
