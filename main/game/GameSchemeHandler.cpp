#include "main/game/GameSchemeHandler.h"

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <utility>

#include "main/common/Environment.h"
#include "main/game/GameFiles.h"
#include "main/common/Log.h"
#include "main/common/FileDescriptor.h"
#include "main/common/Text.h"

namespace {

constexpr int badURLCode = -1000;

// The text after the last "." of the last path component; empty when none.
std::string_view extensionOf(std::string_view path)
{
    const auto name = path.substr(path.rfind('/') + 1);
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// A HEAD answer carries the headers of the GET answer and no body.
bool isHead(const platform::SchemeTask& task) { return Text::equalsIgnoringASCIICase(task.method(), "head"); }

struct OpenedFile {
    FileDescriptor fd;
    std::int64_t size;
};

// Only a regular file is served; opening is non-blocking so that a FIFO
// planted in the game folder cannot hang the request.
std::optional<OpenedFile> openRegularFile(const std::string& path)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return std::nullopt;
    // Reads block as usual from here on.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
    return OpenedFile{std::move(fd), static_cast<std::int64_t>(info.st_size)};
}

void answerNotFound(platform::SchemeTask& task, const std::string& url)
{
    if (Environment::flag("VESK_DEBUG")) Log::line("404 " + url);
    platform::SchemeResponse response;
    response.url = url;
    response.status = 404;
    response.headers = {
        {"Content-Type", "text/plain; charset=utf-8"},
        {"Content-Length", "9"},
        {"Cache-Control", "no-cache"},
        {"Access-Control-Allow-Origin", "*"},
    };
    if (!isHead(task)) response.body = platform::Body::copyOf("Not found");
    task.finish(std::move(response));
}

} // namespace

GameSchemeHandler::GameSchemeHandler(std::string root) : root_(std::move(root)) {}

void GameSchemeHandler::start(platform::SchemeTask& task)
{
    const auto url = task.url();
    if (!url) {
        task.fail(badURLCode);
        return;
    }
    const auto path = GameFiles::resolve(*url, root_);
    if (!path) return answerNotFound(task, *url);
    auto opened = openRegularFile(*path);
    if (!opened) return answerNotFound(task, *url);
    const std::int64_t size = opened->size;

    platform::SchemeResponse response;
    response.url = *url;
    response.status = 200;
    response.headers.emplace_back("Accept-Ranges", "bytes");
    std::int64_t offset = 0;
    std::int64_t length = size;
    if (const auto range = task.header("Range")) {
        if (const auto span = GameFiles::parseRange(*range, size)) {
            response.status = 206;
            offset = span->lower;
            length = span->upper - span->lower;
            response.headers.emplace_back("Content-Range", "bytes " + std::to_string(span->lower) + "-" +
                                                               std::to_string(span->upper - 1) + "/" +
                                                               std::to_string(size));
        }
    }
    if (!isHead(task))
        response.file = std::make_shared<platform::FileSpan>(opened->fd.release(), offset, length);
    response.headers.emplace_back("Content-Type", std::string(GameFiles::mimeType(extensionOf(*path))));
    response.headers.emplace_back("Content-Length", std::to_string(length));
    response.headers.emplace_back("Cache-Control", "no-cache");
    response.headers.emplace_back("Access-Control-Allow-Origin", "*");
    task.finish(std::move(response));
}

void GameSchemeHandler::stop(platform::SchemeTask&)
{
    // Every task is answered inside start; a body still being read is the
    // backend's to stop, and the engine cancels it itself.
}
