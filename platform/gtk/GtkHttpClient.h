/*
 * Gives each request a transfer of its own, with get collecting the body in memory and download
 * writing it to a temporary file. The done callback may run before either call returns.
 */
#pragma once
// HTTP on libsoup 3, driven by the main loop.
#include "platform/HttpClient.h"

namespace platform::gtk {

class GtkHttpClient : public HttpClient {
public:
    std::shared_ptr<HttpTransfer> get(const HttpRequest& request, std::size_t maxBody,
                                      std::function<void(HttpResponse)> done) override;
    std::shared_ptr<HttpTransfer> download(const HttpRequest& request, std::int64_t maxBytes,
                                           std::function<void(std::int64_t, std::int64_t)> progress,
                                           std::function<void(DownloadResult)> done) override;
};

} // namespace platform::gtk
