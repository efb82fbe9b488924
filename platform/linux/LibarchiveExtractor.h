#pragma once
// Update archives on Linux: libarchive with its secure-extraction checks.
#include "platform/Archive.h"

namespace platform::posix {

class LibarchiveExtractor : public ArchiveExtractor {
public:
    std::optional<std::string> extract(const std::string& archive, const std::string& folder,
                                       const ExtractLimits& limits = {}) override;
};

} // namespace platform::posix
