/*
 * Serves game files to the web view from memory mappings. Each request is resolved to a path under
 * the root, mapped, narrowed to a byte range if one was asked for, and finished before start
 * returns. The handler itself keeps only the root, so requests share no changing state.
 */
#include "main/GameSchemeHandler.h"

#include <memory>
#include <utility>
#include <variant>

#include "main/Environment.h"
#include "main/GameFiles.h"
#include "main/Log.h"
#include "main/MappedFile.h"

namespace {

constexpr int badURLCode = -1000;

// The text after the last "." of the last path component; empty when none.
std::string_view extensionOf(std::string_view path)
{
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is the name.
    // "a/b.tar.gz" yields "gz".
    const auto name = path.substr(path.rfind('/') + 1);
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// Content-Length is written by hand and must stay equal to the 9 bytes of "Not found".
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
    response.body = platform::Body::copyOf("Not found");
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
    auto opened = MappedFile::open(*path);
    // Any failure to open the file is answered like an unknown path, with a 404.
    if (std::holds_alternative<SystemError>(opened)) return answerNotFound(task, *url);
    // The body points into the mapping and keeps it alive, so neither the whole
    // file nor a span of it is copied here.
    const auto file = std::make_shared<const MappedFile>(std::get<MappedFile>(std::move(opened)));
    const auto size = static_cast<std::int64_t>(file->size());

    platform::SchemeResponse response;
    response.url = *url;
    response.status = 200;
    response.headers.emplace_back("Accept-Ranges", "bytes");
    response.body.data = file->data();
    response.body.size = file->size();
    // A range that parseRange does not accept is ignored, and the whole file goes out with status
    // 200.
    if (const auto range = task.header("Range")) {
        if (const auto span = GameFiles::parseRange(*range, size)) {
            response.status = 206;
            response.body.data = file->data() + span->lower;
            response.body.size = static_cast<std::size_t>(span->upper - span->lower);
            // The upper bound is exclusive but the header's is inclusive: lower 0 and upper 100 in
            // a 1,000-byte file give "bytes 0-99/1000" and a length of 100.
            response.headers.emplace_back("Content-Range", "bytes " + std::to_string(span->lower) + "-" +
                                                               std::to_string(span->upper - 1) + "/" +
                                                               std::to_string(size));
        }
    }
    response.body.owner = file;
    response.headers.emplace_back("Content-Type", std::string(GameFiles::mimeType(extensionOf(*path))));
    // Taken from the body after any narrowing, so it matches the bytes sent, not the file's size.
    response.headers.emplace_back("Content-Length", std::to_string(response.body.size));
    response.headers.emplace_back("Cache-Control", "no-cache");
    response.headers.emplace_back("Access-Control-Allow-Origin", "*");
    task.finish(std::move(response));
}

void GameSchemeHandler::stop(platform::SchemeTask&)
{
    // Every task is finished inside start, so none is ever in progress here.
}
