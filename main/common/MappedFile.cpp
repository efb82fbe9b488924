/*
 * Maps a regular file for reading and ties the mapping to one object. open() checks the file
 * through its descriptor before mapping it; moves pass the address and size on, and release()
 * unmaps them.
 */
#include "main/common/MappedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <cstdint>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "main/common/FileDescriptor.h"

std::variant<MappedFile, SystemError> MappedFile::open(const std::string& path)
{
    // Built before the system calls, so that nothing runs between a failing call and the reading
    // of errno.
    const std::string what = "Could not read “" + path + "”";
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return SystemError::fromErrno(errno, what);

    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return SystemError::fromErrno(errno, what);
    if (!S_ISREG(info.st_mode)) return SystemError::fromErrno(S_ISDIR(info.st_mode) ? EISDIR : ENODEV, what);
    // mmap refuses a length of zero, so an empty file becomes an object with a null address, which
    // release() skips.
    if (info.st_size <= 0) return MappedFile(nullptr, 0);
    if (static_cast<std::uintmax_t>(info.st_size) > std::numeric_limits<std::size_t>::max())
        return SystemError::fromErrno(EFBIG, what);

    const auto size = static_cast<std::size_t>(info.st_size);
    // The mapping outlives the descriptor, which is closed on return.
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (address == MAP_FAILED) return SystemError::fromErrno(errno, what);
    return MappedFile(address, size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : address_(std::exchange(other.address_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    // Without this test, self-assignment would unmap the object's own pages.
    if (this != &other) {
        release();
        address_ = std::exchange(other.address_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() { release(); }

void MappedFile::release() noexcept
{
    if (address_) ::munmap(address_, size_);
    address_ = nullptr;
    size_ = 0;
}
