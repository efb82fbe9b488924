#pragma once
// HTTP for the updater: a small GET and a download streamed to a file.
// Every callback arrives on the main thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // Fails the request when no data moves for this long; not a limit on the whole transfer.
    double timeoutSeconds = 60;
};

// How a transfer ended. `error` is the transport failure's text, empty when
// the server answered (whatever its status).
struct HttpOutcome {
    int status = 0;         // HTTP status; 0 when there was no HTTP answer
    std::string error;      // e.g. "Connection terminated unexpectedly"
    bool cancelled = false; // ended by cancel(); `error` then holds the cancellation's text
};

struct HttpResponse : HttpOutcome {
    std::string body;
    // The body passed the caller's limit: the request failed and `body` is empty.
    bool tooLarge = false;
};

struct DownloadResult : HttpOutcome {
    // The downloaded body when the server answered. The client deletes this
    // file as soon as the callback returns: move it to keep it.
    std::string file;
    // The body passed the caller's limit: the download stopped there, its file
    // is gone, and `written` says how far it got.
    bool tooLarge = false;
    std::int64_t written = 0;
};

// A running transfer; destroying the handle does not stop it, cancel() does.
class HttpTransfer {
public:
    virtual ~HttpTransfer() = default;
    // Ends the transfer with `cancelled` set; nothing happens once it has ended.
    // A download's partial file is removed before cancel() returns.
    virtual void cancel() = 0;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // A GET that is never answered from a cache; a body longer than `maxBody`
    // fails the request.
    virtual std::shared_ptr<HttpTransfer> get(const HttpRequest& request, std::size_t maxBody,
                                              std::function<void(HttpResponse)> done) = 0;
    // A GET whose body is written to a new file in the temporary folder as it
    // arrives, named "korrowan-download-" + the process id + "-" + six random
    // characters. A body passing `maxBytes` (when above 0) stops the download
    // at once. `progress` gets the bytes written so far and the length the
    // server announced (0 or less when it announced none).
    virtual std::shared_ptr<HttpTransfer> download(const HttpRequest& request, std::int64_t maxBytes,
                                                   std::function<void(std::int64_t written, std::int64_t expected)> progress,
                                                   std::function<void(DownloadResult)> done) = 0;
};

} // namespace platform
