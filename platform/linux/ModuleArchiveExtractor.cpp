/*
 * Opens the archive module once, under a lock, and passes each extraction to the extractor made
 * from it, or returns the remembered reason why there is none.
 */
#include "platform/linux/ModuleArchiveExtractor.h"

namespace platform::posix {

ArchiveExtractor* ModuleArchiveExtractor::loaded(std::string& reason)
{
    const std::lock_guard hold(lock_);
    // A failure is kept as well, so the module is not tried again.
    if (!extractor_ && failure_.empty()) {
        auto opened = SharedModule::open(archiveModuleName);
        if (auto* problem = std::get_if<std::string>(&opened)) {
            failure_ = *problem;
        } else {
            // The module must be stored before its entry is called, as the extractor's code lives
            // in it.
            module_.emplace(std::move(std::get<SharedModule>(opened)));
            auto* make = module_->entry<MakeArchiveExtractor>(archiveModuleEntry);
            if (make) extractor_.reset(make());
            // Covers both a missing entry and one that returned null.
            if (!extractor_) failure_ = std::string("the module ") + archiveModuleName + " has no extractor";
        }
    }
    reason = failure_;
    return extractor_.get();
}

std::optional<std::string> ModuleArchiveExtractor::extract(const std::string& archive, const std::string& folder,
                                                           const ExtractLimits& limits)
{
    std::string reason;
    ArchiveExtractor* extractor = loaded(reason);
    if (!extractor) return reason;
    // Runs outside the lock; the pointer stays good because extractor_ is not replaced once set.
    return extractor->extract(archive, folder, limits);
}

} // namespace platform::posix
