#pragma once
// A custom URL scheme served by the shell: the engine hands each request to a
// SchemeHandler as a SchemeTask, which is answered once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Bytes of a response body. `owner` keeps the memory alive (a mapped file, a
// buffer), so a backend can hand the bytes to the engine without copying them.
struct Body {
    const std::byte* data = nullptr;
    std::size_t size = 0;
    std::shared_ptr<const void> owner;

    std::string_view view() const { return {reinterpret_cast<const char*>(data), size}; }
    static Body copyOf(std::string_view text);
};

// A span of an open regular file, read by the backend in bounded chunks as the
// engine asks for them, so no mapping of a file that may change on disk is
// ever handed over. Owns the descriptor.
class FileSpan {
public:
    FileSpan(int fd, std::int64_t offset, std::int64_t length) : fd_(fd), offset_(offset), length_(length) {}
    FileSpan(const FileSpan&) = delete;
    FileSpan& operator=(const FileSpan&) = delete;
    ~FileSpan();

    int fd() const { return fd_; }
    std::int64_t offset() const { return offset_; }
    std::int64_t length() const { return length_; }

private:
    int fd_;
    std::int64_t offset_;
    std::int64_t length_;
};

struct SchemeResponse {
    std::string url; // the request URL, not the file's
    int status = 200;
    std::string httpVersion = "HTTP/1.1";
    std::vector<std::pair<std::string, std::string>> headers;
    Body body;
    // When set, the body is this span instead of `body`.
    std::shared_ptr<FileSpan> file;

    // The body's length in bytes.
    std::int64_t bodyLength() const { return file ? file->length() : static_cast<std::int64_t>(body.size); }

    // The value of a header (names compared without regard to case).
    std::optional<std::string> header(std::string_view name) const;
};

class SchemeTask {
public:
    virtual ~SchemeTask() = default;
    // The request method, e.g. "GET" or "HEAD".
    virtual std::string method() const = 0;
    // The request URL; none when the engine gave the request no URL.
    virtual std::optional<std::string> url() const = 0;
    // A request header, matched without regard to case.
    virtual std::optional<std::string> header(std::string_view name) const = 0;
    // Sends the response and its body, and finishes the task.
    virtual void finish(SchemeResponse response) = 0;
    // Fails the task with a URL error code (-1000 is a bad URL).
    virtual void fail(int urlErrorCode) = 0;
};

class SchemeHandler {
public:
    virtual ~SchemeHandler() = default;
    virtual void start(SchemeTask& task) = 0;
    virtual void stop(SchemeTask& task) = 0;
};

} // namespace platform
