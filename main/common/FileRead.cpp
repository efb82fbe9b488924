#include "main/common/FileRead.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "main/common/FileDescriptor.h"

namespace FileRead {

namespace {

std::string what(const std::string& name) { return "Could not read “" + name + "”"; }

} // namespace

std::variant<std::string, SystemError> whole(int fd, std::size_t maxBytes, const std::string& name)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) return SystemError::fromErrno(errno, what(name));
    if (!S_ISREG(info.st_mode)) return SystemError::fromErrno(S_ISDIR(info.st_mode) ? EISDIR : ENODEV, what(name));
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        return SystemError::fromErrno(EFBIG, what(name));

    // /proc reports a size of 0 for what it makes on the fly: read to the end
    // whatever the size says, one byte past the bound to notice a larger file.
    const std::size_t room = maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes;
    std::string out(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == out.size()) {
            if (used > maxBytes) return SystemError::fromErrno(EFBIG, what(name));
            out.resize(std::min(std::max<std::size_t>(out.size() * 2, 4096), room));
        }
        const ssize_t count = ::read(fd, out.data() + used, out.size() - used);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return SystemError::fromErrno(errno, what(name));
        if (count == 0) break;
        used += static_cast<std::size_t>(count);
    }
    out.resize(used);
    return out;
}

std::variant<std::string, SystemError> whole(const std::string& path, std::size_t maxBytes, Links links)
{
    // Non-blocking: a FIFO planted under the name must not wait for a writer.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (links == Links::refuse ? O_NOFOLLOW : 0);
    int fd;
    do fd = ::open(path.c_str(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return SystemError::fromErrno(errno, what(path));
    const FileDescriptor file(fd);
    return whole(file.get(), maxBytes, path);
}

std::optional<std::string> ifReadable(const std::string& path, std::size_t maxBytes, Links links)
{
    auto read = whole(path, maxBytes, links);
    if (auto* text = std::get_if<std::string>(&read)) return std::move(*text);
    return std::nullopt;
}

} // namespace FileRead
