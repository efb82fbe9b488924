#pragma once
// Reading a whole small file that may vanish or fail while it is read: anything
// under /proc, files beside the bundle, settings, journals. Every outcome is a
// value; nothing throws, so "cannot read" is all a failure can end in.
#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "main/common/SystemError.h"

namespace FileRead {

enum class Links { follow, refuse };

// The whole content of the regular file at `path`, or why it cannot be read:
// missing, not a regular file (a FIFO or device is never waited on), more than
// `maxBytes`, or a read that failed (ESRCH from a /proc entry whose process has
// ended meanwhile, EIO). With Links::refuse a link at `path` itself is refused.
std::variant<std::string, SystemError> whole(const std::string& path, std::size_t maxBytes,
                                             Links links = Links::follow);

// The same from a descriptor the caller opened (and checked); read from where
// it stands. `name` is only for the error's text.
std::variant<std::string, SystemError> whole(int fd, std::size_t maxBytes, const std::string& name);

// The content, or none when it cannot be read for any reason.
std::optional<std::string> ifReadable(const std::string& path, std::size_t maxBytes, Links links = Links::follow);

} // namespace FileRead
