#pragma once
// How much disk an update may take, from what the shell knows before it
// writes: the feed's size, the archive's size and the free space.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace UpdateLimits {

// Left free in the temporary folder whatever an update does, so the save, its
// backup and their temporary copies (5 MiB each at most) always fit many times over.
inline constexpr std::int64_t reserve = 256LL * 1024 * 1024;
// A release packs its executable, scripts and assets with gzip: text shrinks
// 3 to 6 times, media hardly at all, so a whole bundle unpacks to a few times
// its archive. Sixteen leaves ample room for any real release while a gzip
// bomb (up to ~1000 times) is stopped early.
inline constexpr std::int64_t unpackFactor = 16;
// Tiny archives may still unpack to this much.
inline constexpr std::int64_t unpackFloor = 16LL * 1024 * 1024;

// The free space less the reserve, never negative; none when the free space is unknown.
std::optional<std::int64_t> room(std::optional<std::int64_t> freeBytes);

// The most a download may write: the feed's size when it gives one, and never
// more than the room. 0 when nothing bounds it.
std::int64_t download(std::int64_t feedSize, std::optional<std::int64_t> freeBytes);

// The most an archive of `archiveSize` bytes may unpack to: sixteen times its
// size (at least the floor), and never more than the room left beside it.
std::int64_t unpacked(std::int64_t archiveSize, std::optional<std::int64_t> freeBytes);

// Bytes free for this user in the file system holding `folder`; none when unknown.
std::optional<std::int64_t> freeSpace(const std::string& folder);

// How every failure for want of space begins, whichever step met it.
inline constexpr std::string_view noSpaceText = "there is not enough disk space";

// None when `bytes` fit in `folder`'s file system with the reserve kept free;
// otherwise the reason, with both figures.
std::optional<std::string> checkRoom(const std::string& folder, std::int64_t bytes);

} // namespace UpdateLimits
