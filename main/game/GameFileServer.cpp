#include "main/game/GameFileServer.h"

#include <sys/random.h>
#include <array>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/FastRouteRule.h"

namespace {

constexpr int badURLCode = -1000;
constexpr std::string_view gameOrigin = "vesk://game";

// The path and query of an absolute http URL ("/" when it has none).
std::string_view pathOf(std::string_view url)
{
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    const auto slash = url.find('/', scheme + 3);
    return slash == std::string_view::npos ? std::string_view("/") : url.substr(slash);
}

// Reads every byte whatever differs, so the time taken tells nothing of where.
bool sameBytes(const char* a, const char* b, std::size_t size)
{
    unsigned char difference = 0;
    for (std::size_t i = 0; i < size; ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

void setHeader(platform::SchemeResponse& response, std::string_view name, std::string value)
{
    for (auto& [key, old] : response.headers)
        if (key == name) {
            old = std::move(value);
            return;
        }
    response.headers.emplace_back(std::string(name), std::move(value));
}

// Only the game's pages may read answers; no copy goes to a disk cache.
void restrictToGame(platform::SchemeResponse& response)
{
    setHeader(response, "Access-Control-Allow-Origin", std::string(gameOrigin));
    // A fetch() with credentials works on vesk://; the server keeps none to leak.
    setHeader(response, "Access-Control-Allow-Credentials", "true");
    setHeader(response, "Vary", "Origin");
    setHeader(response, "Cache-Control", "no-store");
}

void answerPlain(platform::SchemeTask& task, const std::string& url, int status, std::string_view text)
{
    platform::SchemeResponse response;
    response.url = url;
    response.status = status;
    response.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Content-Length", std::to_string(text.size())}};
    restrictToGame(response);
    if (task.method() != "HEAD") response.body = platform::Body::copyOf(text);
    task.finish(std::move(response));
}

// The request as the vesk:// handler sees it: the game URL, the same headers,
// and an answer that goes back to the server's request.
class GameTask : public platform::SchemeTask {
public:
    GameTask(platform::SchemeTask& request, std::string gameURL) : request_(request), gameURL_(std::move(gameURL)) {}
    std::string method() const override { return request_.method(); }
    std::optional<std::string> url() const override { return gameURL_; }
    std::optional<std::string> header(std::string_view name) const override { return request_.header(name); }
    void finish(platform::SchemeResponse response) override
    {
        response.url = request_.url().value_or("");
        restrictToGame(response);
        request_.finish(std::move(response));
    }
    void fail(int urlErrorCode) override { request_.fail(urlErrorCode); }

private:
    platform::SchemeTask& request_;
    std::string gameURL_;
};

} // namespace

GameFileServer::GameFileServer(std::string root, std::string secret) : files_(std::move(root)), secret_(std::move(secret))
{
}

std::string GameFileServer::newSecret()
{
    std::array<unsigned char, 16> bytes{};
    // Straight from the kernel: no library's generator to load and seed at
    // start-up for 16 bytes.
    if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("no random bytes for the file server's secret");
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

void GameFileServer::start(platform::SchemeTask& task)
{
    const auto url = task.url();
    if (!url) return task.fail(badURLCode);
    // Another page's script may not read the game, even knowing an address.
    if (const auto origin = task.header("Origin"); origin && *origin != gameOrigin)
        return answerPlain(task, *url, 403, "Forbidden");
    // A preflight never carries the key; it learns only that the game may ask
    // as it pleases. vesk:// answers every method and header alike, and the
    // game's page does not know its requests leave it.
    if (task.method() == "OPTIONS") {
        platform::SchemeResponse response;
        response.url = *url;
        response.status = 204;
        response.headers = {{"Access-Control-Allow-Methods", task.header("Access-Control-Request-Method").value_or("GET, HEAD")},
                            {"Access-Control-Allow-Headers", task.header("Access-Control-Request-Headers")
                                                                 .value_or(std::string("Range, ") + platform::FastRouteRule::keyHeader)},
                            {"Access-Control-Max-Age", "600"},
                            {"Content-Length", "0"}};
        restrictToGame(response);
        return task.finish(std::move(response));
    }
    // The key is compared in constant time so its digits cannot be guessed one
    // by one from timings.
    const auto key = task.header(platform::FastRouteRule::keyHeader);
    if (!key || key->size() != secret_.size() || secret_.empty() || !sameBytes(key->data(), secret_.data(), secret_.size()))
        return answerPlain(task, *url, 404, "Not found");
    GameTask game(task, std::string(gameOrigin) + std::string(pathOf(*url)));
    files_.start(game);
}

void GameFileServer::stop(platform::SchemeTask&) {}

// The engine names a routed load's response after the server's address; the
// page is told the vesk:// address it asked for, as for any other game file.
std::string GameFileServer::pageScript(int port)
{
    return "(function () {\n"
           "  var base = 'http://127.0.0.1:" + std::to_string(port) + "/', game = 'vesk://game/';\n"
           "  function map(url) { return typeof url === 'string' && url.lastIndexOf(base, 0) === 0 ? game + url.slice(base.length) : url; }\n"
           "  [[window.Response, 'url'], [window.XMLHttpRequest, 'responseURL'], [window.PerformanceEntry, 'name']].forEach(function (p) {\n"
           "    var proto = p[0] && p[0].prototype, d = proto && Object.getOwnPropertyDescriptor(proto, p[1]);\n"
           "    if (!d || !d.get) return;\n"
           "    var read = d.get, get = function () { return map(read.call(this)); };\n"
           "    Object.defineProperty(get, 'name', { value: read.name });\n"
           "    Object.defineProperty(proto, p[1], { get: get, enumerable: d.enumerable, configurable: true });\n"
           "  });\n"
           "})();";
}
