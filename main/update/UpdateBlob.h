#pragma once
// Writing one file of a bundle under construction from a blob or from another
// file, checked against the size and SHA-256 the manifest gives it. Blocking.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "main/update/UpdateManifest.h"

namespace UpdateBlob {

enum class Copy { done, badSource, failed, noSpace };

// Copies the regular file `source` to the new file `target` with the entry's
// mode and checks the copy against the entry's size and digest: badSource when
// the source is not what the entry says, failed when the target cannot be
// written, noSpace when the disk filled up while writing it. The target is gone unless the copy is right.
// The digest is of the bytes the target holds: hashed on their way through, or
// read from the target where the file system shares the source's extents with
// it. `record`, when given, gets the record of a right copy.
Copy copyChecked(const std::string& source, const std::string& target, const UpdateManifest::Entry& entry,
                 const std::atomic<bool>* stop = nullptr, UpdateManifest::Written* record = nullptr);

// Writes the content of the blob `source` (gzip when `compressed`) to the new
// file `target`, stopping as soon as it passes `size` bytes; fails unless it is
// exactly `size` bytes with SHA-256 `digest`. The target is gone on failure.
// `record`, when given, gets the record of the file written.
std::optional<std::string> unpack(const std::string& source, bool compressed, const std::string& target,
                                  std::int64_t size, const std::string& digest, const std::atomic<bool>* stop = nullptr,
                                  UpdateManifest::Written* record = nullptr);

// Checks the uncompressed blob `source` in place against `size` and `digest`
// and moves it to the new file `target`; copies it where the two folders lie
// on different file systems. The blob is left where it was on failure.
std::optional<std::string> adopt(const std::string& source, const std::string& target, std::int64_t size,
                                 const std::string& digest, const std::atomic<bool>* stop = nullptr,
                                 UpdateManifest::Written* record = nullptr);

// Sets the mode of the file at `path`; a record of it that still holds is
// brought up to date, one that does not is emptied.
bool setMode(const std::string& path, unsigned mode, UpdateManifest::Written* record = nullptr);

// A new empty file, or a new file holding `text` (0644); never one already there.
bool createEmpty(const std::string& path, unsigned mode);
bool writeText(const std::string& path, std::string_view text);

} // namespace UpdateBlob
