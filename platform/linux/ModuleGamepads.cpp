/*
 * The first call to start() loads the pad module, makes the service inside it and starts that,
 * keeping the outcome in started_. The other methods forward to the service only while started_ is
 * true, which implies that pads_ is set. Before a successful start they return empty lists or do
 * nothing.
 */
#include "platform/linux/ModuleGamepads.h"

#include <cstdio>

namespace platform::posix {

bool ModuleGamepads::start(std::function<void()> wake)
{
    // A later call gets the first outcome, failure included: nothing is loaded again and its
    // `wake` is not used.
    if (tried_) return started_;
    tried_ = true;
    auto opened = SharedModule::open(padModuleName);
    if (auto* problem = std::get_if<std::string>(&opened)) {
        std::fprintf(stderr, "[native] no gamepads: %s\n", problem->c_str());
        return false;
    }
    module_.emplace(std::move(std::get<SharedModule>(opened)));
    auto* make = module_->entry<MakeGamepads>(padModuleEntry);
    if (make) pads_.reset(make());
    if (!pads_) {
        std::fprintf(stderr, "[native] no gamepads: the module %s has no entry point\n", padModuleName);
        return false;
    }
    started_ = pads_->start(std::move(wake));
    return started_;
}

std::vector<PadInfo> ModuleGamepads::pads() { return started_ ? pads_->pads() : std::vector<PadInfo>{}; }

std::vector<PadReading> ModuleGamepads::read() { return started_ ? pads_->read() : std::vector<PadReading>{}; }

void ModuleGamepads::rumble(std::uint32_t id, std::uint16_t low, std::uint16_t high, std::uint32_t milliseconds)
{
    if (started_) pads_->rumble(id, low, high, milliseconds);
}

void ModuleGamepads::rumbleTriggers(std::uint32_t id, std::uint16_t left, std::uint16_t right,
                                    std::uint32_t milliseconds)
{
    if (started_) pads_->rumbleTriggers(id, left, right, milliseconds);
}

} // namespace platform::posix
