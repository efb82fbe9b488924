#pragma once
// Update archives through the bundle's archive module, loaded at the first
// extraction: the archive library and what it links stay out of the start.
#include <memory>
#include <mutex>

#include "platform/Archive.h"
#include "platform/linux/SharedModule.h"

namespace platform::posix {

// The module's entry point: a new extractor, which the caller owns.
using MakeArchiveExtractor = ArchiveExtractor*();
inline constexpr const char* archiveModuleName = "vesk_archive.so";
inline constexpr const char* archiveModuleEntry = "vesk_make_archive_extractor";

class ModuleArchiveExtractor : public ArchiveExtractor {
public:
    std::optional<std::string> extract(const std::string& archive, const std::string& folder,
                                       const ExtractLimits& limits = {}) override;

private:
    // The extractor, or why there is none; made once, from any thread.
    ArchiveExtractor* loaded(std::string& reason);

    std::mutex lock_;
    std::string failure_;
    std::optional<SharedModule> module_;
    // After the module, so it goes before the code it runs.
    std::unique_ptr<ArchiveExtractor> extractor_;
};

} // namespace platform::posix
