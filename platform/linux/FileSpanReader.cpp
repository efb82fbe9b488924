/*
 * Reads parts of an open file and checks before each read that its fstat still matches the one
 * taken at construction. A read gives a byte count, an errno or a fault text.
 */
#include "platform/linux/FileSpanReader.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace platform::posix {

namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ino == b.st_ino;
}

} // namespace

FileSpanReader::FileSpanReader(std::shared_ptr<FileSpan> span) : span_(std::move(span))
{
    ::fstat(span_->fd(), &initial_);
}

SpanRead FileSpanReader::read(void* buffer, std::size_t count, std::int64_t offset) const
{
    struct stat now {};
    if (::fstat(span_->fd(), &now) != 0) return {0, errno, nullptr};
    if (!sameFile(now, initial_)) return {0, 0, "the file changed while it was served"};
    for (;;) {
        // The position is absolute and the descriptor's own offset stays put: a span starting at
        // 1000 read at offset 24 begins at byte 1024. Fewer bytes than asked may come back, so
        // callers go on from the returned count.
        const ssize_t n = ::pread(span_->fd(), buffer, count, span_->offset() + offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {0, errno, nullptr};
        // A count of 0 would end up here too, so ask for at least one byte.
        if (n == 0) return {0, 0, "the file ended before its length"};
        return {n, 0, nullptr};
    }
}

} // namespace platform::posix
