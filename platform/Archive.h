#pragma once
// Unpacking an update archive without letting it write outside its folder.
#include <optional>
#include <string>

namespace platform {

class ArchiveExtractor {
public:
    virtual ~ArchiveExtractor() = default;
    // Extracts the compressed tar archive at `archive` into the existing folder
    // `folder`: only files, folders and symbolic links; no absolute paths, no
    // "..", nothing written through a link, owners not restored, modes kept.
    // Returns the reason when the archive is refused or unreadable. Safe to call
    // off the main thread.
    virtual std::optional<std::string> extract(const std::string& archive, const std::string& folder) = 0;
};

} // namespace platform
