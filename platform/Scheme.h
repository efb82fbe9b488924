#pragma once
// A custom URL scheme served by the shell: the engine hands each request to a
// SchemeHandler as a SchemeTask, which is answered once.
#include <cstddef>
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

struct SchemeResponse {
    std::string url; // the request URL, not the file's
    int status = 200;
    std::string httpVersion = "HTTP/1.1";
    std::vector<std::pair<std::string, std::string>> headers;
    Body body;

    // The value of a header (names compared without regard to case).
    std::optional<std::string> header(std::string_view name) const;
};

class SchemeTask {
public:
    virtual ~SchemeTask() = default;
    // The request URL; none when the engine gave the request no URL.
    virtual std::optional<std::string> url() const = 0;
    // A request header, matched without regard to case.
    virtual std::optional<std::string> header(std::string_view name) const = 0;
    // Sends the response, its body in one piece, and finishes the task.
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
