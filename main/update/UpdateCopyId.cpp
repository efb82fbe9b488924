/*
 * Writes, reads and removes the small id file inside a copy's folder. Each operation opens the
 * folder first and reaches the file relative to that descriptor, so a folder renamed or replaced
 * meanwhile does not redirect it. write reports the step that failed, read turns every failure
 * into an empty id, and remove reports nothing.
 */
#include "main/update/UpdateCopyId.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "main/common/FileDescriptor.h"

namespace UpdateCopyId {
namespace {

// Counts the newline that write adds, so ids of up to 127 bytes read back.
constexpr off_t maxIdBytes = 128;

// The copy itself, never a link in its place.
FileDescriptor openCopy(const std::string& copy)
{
    return FileDescriptor(::open(copy.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::string quoted(const std::string& path) { return "\u201c" + path + "\u201d"; }

} // namespace

std::optional<SystemError> write(const std::string& copy, const std::string& id)
{
    const std::string path = copy + "/" + fileName;
    const FileDescriptor folder = openCopy(copy);
    if (!folder) return SystemError::fromErrno(errno, "Could not open " + quoted(copy));
    // The old file is removed rather than overwritten, because O_EXCL below accepts only a name
    // that is free.
    if (::unlinkat(folder.get(), fileName, 0) != 0 && errno != ENOENT)
        return SystemError::fromErrno(errno, "Could not replace " + quoted(path));
    FileDescriptor file(::openat(folder.get(), fileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return SystemError::fromErrno(errno, "Could not create " + quoted(path));
    const std::string text = id + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = ::write(file.get(), text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return SystemError::fromErrno(count < 0 ? errno : EIO, "Could not write " + quoted(path));
        done += static_cast<std::size_t>(count);
    }
    // The content goes to disk before the folder entry that names it.
    if (::fsync(file.get()) != 0) return SystemError::fromErrno(errno, "Could not write " + quoted(path));
    // Some file systems cannot flush a folder; the file itself is on disk.
    if (::fsync(folder.get()) != 0 && errno != EINVAL && errno != ENOTSUP)
        return SystemError::fromErrno(errno, "Could not flush " + quoted(copy));
    return std::nullopt;
}

std::string read(const std::string& copy)
{
    const FileDescriptor folder = openCopy(copy);
    if (!folder) return {};
    // O_NONBLOCK keeps the open from waiting when a pipe sits under this name; the S_ISREG check
    // then refuses it.
    const FileDescriptor file(::openat(folder.get(), fileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info{};
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        info.st_size > maxIdBytes)
        return {};
    char text[maxIdBytes + 1] = {};
    ssize_t count = 0;
    do count = ::read(file.get(), text, maxIdBytes);
    while (count < 0 && errno == EINTR);
    if (count <= 0) return {};
    std::string id(text, static_cast<std::size_t>(count));
    // Undoes the newline that write appended, one at most.
    if (id.ends_with('\n')) id.pop_back();
    return id;
}

void remove(const std::string& copy)
{
    const FileDescriptor folder = openCopy(copy);
    if (folder) ::unlinkat(folder.get(), fileName, 0);
}

} // namespace UpdateCopyId
