#pragma once
// Unpacking an update archive without letting it write outside its folder.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct ExtractLimits {
    // The most the unpacked entries may take, counted as every file's size plus
    // `entryCost` for each entry; 0 for no bound.
    std::int64_t maxBytes = 0;
    // Raised from another thread to stop the extraction between blocks.
    const std::atomic<bool>* stop = nullptr;
    static constexpr std::int64_t entryCost = 512;
};

class ArchiveExtractor {
public:
    virtual ~ArchiveExtractor() = default;
    // Extracts the compressed tar archive at `archive` into the existing folder
    // `folder`: only files, folders and symbolic links; no absolute paths, no
    // "..", nothing written through a link, owners not restored, modes kept.
    // Returns the reason when the archive is refused, unreadable, passes
    // `limits.maxBytes` or is stopped; what it wrote stays for the caller to
    // remove. Safe to call off the main thread.
    virtual std::optional<std::string> extract(const std::string& archive, const std::string& folder,
                                               const ExtractLimits& limits = {}) = 0;
};

} // namespace platform
