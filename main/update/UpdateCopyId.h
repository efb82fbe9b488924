#pragma once
// Which copy of the application a folder holds. Before a swap each copy gets
// a small file naming it, so a start tells the copies apart by what they
// hold, never by device and inode numbers: a remount (another loop device, a
// disk that comes back under another number) or a file system that makes
// inode numbers up at every mount changes those. The file goes when the
// swap ends.
#include <optional>
#include <string>

#include "main/common/SystemError.h"

namespace UpdateCopyId {

inline constexpr const char* fileName = ".update-copy";

// Writes `id` into the folder `copy`, on disk when this returns.
std::optional<SystemError> write(const std::string& copy, const std::string& id);

// The id the folder `copy` holds; empty when it holds none, or is a link or
// not a folder, or the file is not this user's.
std::string read(const std::string& copy);

// Removes the id from the folder `copy`, if it has one.
void remove(const std::string& copy);

} // namespace UpdateCopyId
