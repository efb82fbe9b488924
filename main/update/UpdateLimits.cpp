/*
 * Turns a feed size, an archive size and the free disk space into byte ceilings, and says whether
 * a given size fits. The free space goes through room(), which takes off the reserve, before it
 * caps a limit or decides checkRoom(). When it is unknown, the other figure alone decides. No
 * state is kept between calls.
 */
#include "main/update/UpdateLimits.h"

#include <algorithm>
#include <limits>
#include <string>
#include <sys/statvfs.h>

namespace UpdateLimits {

std::optional<std::int64_t> room(std::optional<std::int64_t> freeBytes)
{
    if (!freeBytes) return std::nullopt;
    return std::max<std::int64_t>(*freeBytes - reserve, 0);
}

std::int64_t download(std::int64_t feedSize, std::optional<std::int64_t> freeBytes)
{
    std::int64_t limit = feedSize > 0 ? feedSize : std::numeric_limits<std::int64_t>::max();
    if (const auto left = room(freeBytes)) limit = std::min(limit, *left);
    if (limit == std::numeric_limits<std::int64_t>::max()) return 0;
    // 0 would mean "no bound": a full disk allows one byte, which any body passes.
    return std::max<std::int64_t>(limit, 1);
}

std::int64_t unpacked(std::int64_t archiveSize, std::optional<std::int64_t> freeBytes)
{
    const std::int64_t size = std::max<std::int64_t>(archiveSize, 0);
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    // Dividing first keeps the product from overflowing. An archive of 512 KiB gives 8 MiB, so the
    // 16 MiB floor applies; one of 10 MiB gives 160 MiB.
    std::int64_t limit = size > most / unpackFactor ? most : std::max(size * unpackFactor, unpackFloor);
    if (const auto left = room(freeBytes)) limit = std::min(limit, *left);
    return std::max<std::int64_t>(limit, 1);
}

std::optional<std::int64_t> freeSpace(const std::string& folder)
{
    struct statvfs info{};
    if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
    const auto bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
    // Capped before the cast, so a huge file system can't turn into a negative figure.
    return static_cast<std::int64_t>(std::min<unsigned long long>(bytes, std::numeric_limits<std::int64_t>::max()));
}

namespace {
std::string megabytes(std::int64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }
} // namespace

std::optional<std::string> checkRoom(const std::string& folder, std::int64_t bytes)
{
    const auto left = room(freeSpace(folder));
    // Unknown free space passes; a full disk then shows up in the write itself.
    if (!left || *left >= bytes) return std::nullopt;
    return std::string(noSpaceText) + " (the new version needs " + megabytes(bytes) + " beside the application, " +
           megabytes(*left) + " can be used)";
}

} // namespace UpdateLimits
