#include "main/update/UpdateBlob.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "main/common/FileDescriptor.h"
#include "main/update/Sha256.h"

namespace UpdateBlob {
namespace {

constexpr std::size_t chunkSize = 1024 * 1024;

bool stopped(const std::atomic<bool>* stop) { return stop && stop->load(); }

bool writeAll(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t count = ::write(fd, data, size);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

// Read loop that retries interruptions; -1 on error.
ssize_t readSome(int fd, void* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t count = ::read(fd, buffer, size);
        if (count >= 0 || errno != EINTR) return count;
    }
}

// A file this job creates: never one already there, never through a link.
FileDescriptor createFile(const std::string& path)
{
    return FileDescriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

// Notes, when asked, what the open file now is and the digest it was written with.
void note(UpdateManifest::Written* record, int fd, const std::string& digest)
{
    if (record) *record = UpdateManifest::written(fd, digest).value_or(UpdateManifest::Written{});
}

// The digest of an open file from its start.
std::string hashFile(int fd, const std::atomic<bool>* stop)
{
    Sha256 hash;
    const auto chunk = std::make_unique_for_overwrite<unsigned char[]>(chunkSize);
    for (off_t at = 0;;) {
        if (stopped(stop)) return {};
        const ssize_t count = ::pread(fd, chunk.get(), chunkSize, at);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return {};
        if (count == 0) return hash.hex();
        hash.add(chunk.get(), static_cast<std::size_t>(count));
        at += count;
    }
}

// `size` bytes from `from` to `to`, each chunk hashed between its read and its
// write, so that the digest is of what the target got even if the source
// changes meanwhile. The digest, empty when hashing failed; none when the copy
// failed (errno says why) or stopped.
std::optional<std::string> copyHashing(int from, int to, std::int64_t size, const std::atomic<bool>* stop)
{
    Sha256 hash;
    const auto chunk = std::make_unique_for_overwrite<unsigned char[]>(chunkSize);
    for (std::int64_t left = size; left > 0;) {
        if (stopped(stop)) return std::nullopt;
        errno = 0;
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, chunkSize));
        const ssize_t got = readSome(from, chunk.get(), want);
        if (got <= 0) return std::nullopt; // unreadable, or the source ended early
        hash.add(chunk.get(), static_cast<std::size_t>(got));
        if (!writeAll(to, chunk.get(), static_cast<std::size_t>(got))) return std::nullopt;
        left -= got;
    }
    return hash.hex();
}

// The source's content in `to`, with the digest of what `to` holds: a clone
// where the file system shares extents (the shared bytes are read once, from
// the target), a hashed copy elsewhere. Returns as copyHashing.
std::optional<std::string> cloneOrCopy(int from, int to, std::int64_t size, const std::atomic<bool>* stop)
{
    if (::ioctl(to, FICLONE, from) == 0) {
        if (stopped(stop)) return std::nullopt;
        // The clone is of the whole source as it is now, whatever its size.
        return hashFile(to, stop);
    }
    if (errno == ENOSPC || errno == EDQUOT) return std::nullopt;
    return copyHashing(from, to, size, stop);
}

// Streams a gzip blob into `to`, hashing what it writes and stopping as soon
// as the output passes `size`.
std::optional<std::string> inflateInto(int from, int to, std::int64_t size, Sha256& hash, std::int64_t& written,
                                       const std::atomic<bool>* stop)
{
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) return "cannot decompress";
    const std::unique_ptr<z_stream, int (*)(z_stream*)> owner(&stream, &inflateEnd);
    const auto input = std::make_unique_for_overwrite<unsigned char[]>(chunkSize);
    const auto output = std::make_unique_for_overwrite<unsigned char[]>(chunkSize);
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (stopped(stop)) return "stopped";
        if (stream.avail_in == 0) {
            const ssize_t got = readSome(from, input.get(), chunkSize);
            if (got < 0) return "unreadable blob";
            if (got == 0) return "truncated blob";
            stream.next_in = input.get();
            stream.avail_in = static_cast<uInt>(got);
        }
        stream.next_out = output.get();
        stream.avail_out = static_cast<uInt>(chunkSize);
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) return "corrupt blob";
        const std::size_t produced = chunkSize - stream.avail_out;
        written += static_cast<std::int64_t>(produced);
        if (written > size) return "blob larger than listed";
        hash.add(output.get(), produced);
        if (!writeAll(to, output.get(), produced)) return "cannot write";
    }
    // One gzip member and nothing after it.
    unsigned char extra = 0;
    if (stream.avail_in != 0 || readSome(from, &extra, 1) != 0) return "data after the blob";
    return std::nullopt;
}

std::optional<std::string> copyInto(int from, int to, std::int64_t size, Sha256& hash, std::int64_t& written,
                                    const std::atomic<bool>* stop)
{
    const auto chunk = std::make_unique_for_overwrite<unsigned char[]>(chunkSize);
    for (;;) {
        if (stopped(stop)) return "stopped";
        const ssize_t got = readSome(from, chunk.get(), chunkSize);
        if (got < 0) return "unreadable blob";
        if (got == 0) return std::nullopt;
        written += got;
        if (written > size) return "blob larger than listed";
        hash.add(chunk.get(), static_cast<std::size_t>(got));
        if (!writeAll(to, chunk.get(), static_cast<std::size_t>(got))) return "cannot write";
    }
}

} // namespace

Copy copyChecked(const std::string& source, const std::string& target, const UpdateManifest::Entry& entry,
                 const std::atomic<bool>* stop, UpdateManifest::Written* record)
{
    const FileDescriptor from(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info{};
    if (!from || ::fstat(from.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != entry.size)
        return Copy::badSource;
    const FileDescriptor to = createFile(target);
    if (!to) return Copy::failed;
    ::posix_fadvise(from.get(), 0, 0, POSIX_FADV_SEQUENTIAL); // only a hint
    Copy result = Copy::failed;
    errno = 0;
    const auto digest = cloneOrCopy(from.get(), to.get(), entry.size, stop);
    const int copyError = errno;
    if (digest && !stopped(stop)) {
        result = *digest == entry.value && ::fchmod(to.get(), entry.mode) == 0 ? Copy::done
                 : digest->empty()                                             ? Copy::failed
                                                                               : Copy::badSource;
        if (result == Copy::done) note(record, to.get(), *digest);
    } else if (!stopped(stop)) {
        // A full disk is not a damaged source: fetching the file instead would fill it again.
        result = copyError == ENOSPC || copyError == EDQUOT ? Copy::noSpace : Copy::badSource;
    }
    if (result != Copy::done) ::unlink(target.c_str());
    return result;
}

bool writeText(const std::string& path, std::string_view text)
{
    const FileDescriptor file = createFile(path);
    return file && writeAll(file.get(), reinterpret_cast<const unsigned char*>(text.data()), text.size()) &&
           ::fchmod(file.get(), 0644) == 0;
}

bool createEmpty(const std::string& path, unsigned mode)
{
    const FileDescriptor file = createFile(path);
    return file && ::fchmod(file.get(), mode) == 0;
}

std::optional<std::string> adopt(const std::string& source, const std::string& target, std::int64_t size,
                                 const std::string& digest, const std::atomic<bool>* stop,
                                 UpdateManifest::Written* record)
{
    const FileDescriptor blob(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info{};
    if (!blob || ::fstat(blob.get(), &info) != 0 || !S_ISREG(info.st_mode)) return "missing blob";
    if (info.st_size > size) return "blob larger than listed";
    if (info.st_size < size) return "blob shorter than listed";
    if (hashFile(blob.get(), stop) != digest) return "blob does not match its digest";
    // The blob folder is this install's own, so the checked file is the one moved.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        // Taken after the move, which changes the file's change time.
        note(record, blob.get(), digest);
        return std::nullopt;
    }
    if (errno != EXDEV) return "cannot write " + target;
    return unpack(source, false, target, size, digest, stop, record);
}

bool setMode(const std::string& path, unsigned mode, UpdateManifest::Written* record)
{
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return false;
    const bool same = record && UpdateManifest::holds(*record, file.get());
    if (::fchmod(file.get(), mode) != 0) return false;
    if (same) note(record, file.get(), record->digest);
    else if (record) *record = UpdateManifest::Written{};
    return true;
}

std::optional<std::string> unpack(const std::string& source, bool compressed, const std::string& target,
                                  std::int64_t size, const std::string& digest, const std::atomic<bool>* stop,
                                  UpdateManifest::Written* record)
{
    const FileDescriptor from(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!from) return "missing blob";
    const FileDescriptor to = createFile(target);
    if (!to) return "cannot write " + target;
    Sha256 hash;
    std::int64_t written = 0;
    auto problem = compressed ? inflateInto(from.get(), to.get(), size, hash, written, stop)
                              : copyInto(from.get(), to.get(), size, hash, written, stop);
    if (!problem && written != size) problem = "blob shorter than listed";
    if (!problem && hash.hex() != digest) problem = "blob does not match its digest";
    if (problem) ::unlink(target.c_str());
    else note(record, to.get(), digest);
    return problem;
}

} // namespace UpdateBlob
