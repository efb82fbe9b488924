/*
 * Writes files so that the target holds either its old contents or the complete new ones. Both
 * replace() and copy() open the target's folder, fill a temporary file beside the target and let
 * commit() flush it, rename it over the target and flush the folder. Failures come back as a
 * SystemError, an empty optional meaning success, and the destructors clean up on early returns.
 */
#include "main/save/AtomicFile.h"
#include "main/common/FileDescriptor.h"
#include "main/common/FileRead.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace AtomicFile {
namespace {

std::string quoted(const std::string& path) { return "\u201c" + path + "\u201d"; }

// "save" gives ".", "/save" gives "/", and "/a/save" gives "/a".
std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A write may take fewer bytes than asked, so the loop goes on with the rest. A return of 0 is
// reported as EIO, as retrying it could loop forever. The target serves only for the message.
std::optional<SystemError> writeAll(int fd, std::string_view bytes, const std::string& target)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return SystemError::fromErrno(n < 0 ? errno : EIO, "Could not write " + quoted(target));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

// A uniquely named file beside the target that is removed unless it was renamed
// over the target, so a failure leaves nothing behind.
class TempFile {
public:
    explicit TempFile(std::string target) : target_(std::move(target)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    std::optional<SystemError> create()
    {
        // In the target's own folder because rename() cannot cross file systems. mkostemp()
        // replaces the X's in the buffer with the name it chose.
        std::string pattern = folderOf(target_) + "/." + nameOf(target_) + ".XXXXXX";
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) return SystemError::fromErrno(errno, "Could not create a temporary file for " + quoted(target_));
        fd_ = fd;
        // Set only once the file exists, since a non-empty path is what makes the destructor
        // unlink it.
        path_ = pattern;
        return std::nullopt;
    }

    int fd() const { return fd_; }

    // The bytes reach the disk before the rename and the rename before success
    // is reported: otherwise a power loss could leave an empty target.
    std::optional<SystemError> commit(int folderFd)
    {
        if (::fsync(fd_) != 0) return SystemError::fromErrno(errno, "Could not write " + quoted(target_));
        const int fd = fd_;
        // Given up before close(), so the destructor cannot close the same number again, which
        // might by then belong to another file.
        fd_ = -1;
        if (::close(fd) != 0) return SystemError::fromErrno(errno, "Could not write " + quoted(target_));
        if (::rename(path_.c_str(), target_.c_str()) != 0)
            return SystemError::fromErrno(errno, "Could not replace " + quoted(target_));
        // From here on the temporary name is gone and there is nothing to unlink. An error from
        // the folder flush below therefore comes with the new contents already in place.
        path_.clear();
        // Some file systems cannot flush a folder; the rename itself stands.
        if (::fsync(folderFd) != 0 && errno != EINVAL && errno != ENOTSUP)
            return SystemError::fromErrno(errno, "Could not flush folder " + quoted(folderOf(target_)));
        return std::nullopt;
    }

private:
    std::string target_;
    std::string path_;
    int fd_ = -1;
};

std::optional<SystemError> openFolder(const std::string& target, int& fd)
{
    const std::string folder = folderOf(target);
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return SystemError::fromErrno(errno, "Could not open folder " + quoted(folder));
    return std::nullopt;
}

// A new folder entry survives a power loss only once its parent is flushed.
void syncFolder(const std::string& folder)
{
    // Done on a best-effort basis: a folder that cannot be opened or flushed does not make the
    // creation fail.
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

} // namespace

std::optional<SystemError> replace(const std::string& path, std::string_view bytes)
{
    int rawFolder = -1;
    // Opened before the temporary file is made, so a missing folder fails early, with the
    // descriptor ready for the flush after the rename.
    if (auto error = openFolder(path, rawFolder)) return error;
    FileDescriptor folder(rawFolder);
    TempFile temp(path);
    if (auto error = temp.create()) return error;
    if (auto error = writeAll(temp.fd(), bytes, path)) return error;
    return temp.commit(folder.get());
}

std::optional<SystemError> copy(const std::string& from, const std::string& to)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the check for a
    // regular file then refuses it.
    FileDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!source) return SystemError::fromErrno(errno, "Could not read " + quoted(from));
    struct stat st {};
    if (::fstat(source.get(), &st) != 0) return SystemError::fromErrno(errno, "Could not read " + quoted(from));
    if (!S_ISREG(st.st_mode))
        return SystemError::fromErrno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, "Could not read " + quoted(from));

    int rawFolder = -1;
    if (auto error = openFolder(to, rawFolder)) return error;
    FileDescriptor folder(rawFolder);
    TempFile temp(to);
    if (auto error = temp.create()) return error;
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t n = ::read(source.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return SystemError::fromErrno(errno, "Could not read " + quoted(from));
        // End of file. Nothing touches the target before this point, so a read error halfway
        // leaves it as it was.
        if (n == 0) break;
        if (auto error = writeAll(temp.fd(), std::string_view(buffer.data(), static_cast<std::size_t>(n)), to))
            return error;
    }
    return temp.commit(folder.get());
}

// Tries the folder itself first and goes up only when a parent is missing. For "/a/b/c" with just
// "/a" present, the first mkdir fails, the recursion makes "/a/b", and the second pass makes "c".
// Folders are open to their owner alone.
std::optional<SystemError> createDirectories(const std::string& path)
{
    for (bool madeParent = false;; madeParent = true) {
        if (::mkdir(path.c_str(), 0700) == 0) {
            syncFolder(folderOf(path));
            return std::nullopt;
        }
        // Saved at once, because later calls may overwrite errno.
        const int code = errno;
        if (code == EEXIST) {
            struct stat st {};
            // An existing folder is success, also when something else made it in the meantime;
            // stat() follows links, so a link to a folder counts too.
            if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
            return SystemError::fromErrno(ENOTDIR, "Could not create folder " + quoted(path));
        }
        const std::string parent = folderOf(path);
        // One retry is enough once the parent was made, so a second ENOENT is an error instead of
        // an endless loop. A parent equal to the path, as for "/" or ".", ends the recursion.
        if (code != ENOENT || madeParent || parent == path)
            return SystemError::fromErrno(code, "Could not create folder " + quoted(path));
        if (auto error = createDirectories(parent)) return error;
    }
}

std::optional<std::string> read(const std::string& path, std::size_t maxBytes)
{
    return FileRead::ifReadable(path, maxBytes);
}

} // namespace AtomicFile
