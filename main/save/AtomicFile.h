#pragma once
// Files replaced so that no crash or power loss leaves them empty or partial:
// a reader finds the old bytes or the new ones, whole.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "main/common/SystemError.h"

namespace AtomicFile {

// Writes `bytes` to a new temporary file beside `path`, flushes it to disk,
// renames it over `path` and flushes the folder. On failure `path` is as it
// was and the temporary file is gone.
std::optional<SystemError> replace(const std::string& path, std::string_view bytes);

// `to` becomes a copy of the regular file `from`, written like replace().
std::optional<SystemError> copy(const std::string& from, const std::string& to);

// Creates the folder `path` and any missing parents; fine when it exists.
std::optional<SystemError> createDirectories(const std::string& path);

// The whole content of the regular file `path` when it holds at most
// `maxBytes`; none when it is missing, unreadable, not a regular file or larger.
std::optional<std::string> read(const std::string& path, std::size_t maxBytes);

} // namespace AtomicFile
