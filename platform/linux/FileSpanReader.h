#pragma once
// Reads the file behind a span with pread, and refuses once the file is no
// longer the one it was when the reader was made (size, modification time or
// inode changed), so a body never mixes two versions of a file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sys/stat.h>

#include "platform/Scheme.h"

namespace platform::posix {

// One read: bytes read (more than 0), or why none were.
struct SpanRead {
    std::int64_t bytes = 0;
    int systemError = 0;          // errno of a failed call
    const char* fault = nullptr;  // the file changed, or ended before its length
};

class FileSpanReader {
public:
    explicit FileSpanReader(std::shared_ptr<FileSpan> span);

    const FileSpan& span() const { return *span_; }
    // Up to `count` bytes at `offset` within the span, in one pread.
    SpanRead read(void* buffer, std::size_t count, std::int64_t offset) const;

private:
    std::shared_ptr<FileSpan> span_;
    struct stat initial_ {}; // a failed fstat leaves it zero, and the first read fails
};

} // namespace platform::posix
