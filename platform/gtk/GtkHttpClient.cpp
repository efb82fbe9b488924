/*
 * Runs HTTP GET requests asynchronously on libsoup and delivers either a body in memory or a
 * temporary file. Both kinds take one path: start builds the transfer, the caller sets its
 * callbacks, and begin sends the message. After sent, readMore and gotChunk alternate, storing
 * chunks through keep, until an empty chunk, an error or a limit leads to finish, which reports
 * the result.
 */
#include "platform/gtk/GtkHttpClient.h"

#include <cerrno>
#include <cstring>
#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include "platform/gtk/GObjectPtr.h"

namespace platform::gtk {
namespace {

// The most one read returns; a chunk is often smaller.
constexpr gsize chunkSize = 64 * 1024;

// One transfer: a session of its own (no cache, the request's idle timeout),
// the message, and where the body goes. Kept alive by its pending callbacks.
class SoupTransfer : public HttpTransfer, public std::enable_shared_from_this<SoupTransfer> {
public:
    // Does not report anything itself: the done callback comes later, when the pending send or
    // read completes.
    void cancel() override
    {
        if (ended_) return;
        g_cancellable_cancel(cancellable_.get());
        // The cancelled read completes later; its partial file goes now, so a
        // quit right after leaves nothing behind.
        dropFile();
    }

    // The certificate authorities SSL_CERT_FILE names, where it is set: a
    // portable copy's launcher points it at the system's own bundle, which
    // the bundled TLS module would otherwise look for at Debian's place only.
    static GTlsDatabase* namedAuthorities()
    {
        // Loaded on first use and kept for the life of the process. A null result is remembered
        // too, and the session then keeps its default authorities.
        static GTlsDatabase* const database = [] {
            const char* file = g_getenv("SSL_CERT_FILE");
            if (!file || !*file || !g_file_test(file, G_FILE_TEST_IS_REGULAR)) return static_cast<GTlsDatabase*>(nullptr);
            return g_tls_file_database_new(file, nullptr);
        }();
        return database;
    }

    // Builds the transfer without sending it, so that callbacks and limits can be set before
    // begin.
    static std::shared_ptr<SoupTransfer> start(const HttpRequest& request, std::size_t maxBody, bool toFile)
    {
        auto t = std::make_shared<SoupTransfer>();
        t->maxBody_ = maxBody;
        t->toFile_ = toFile;
        t->cancellable_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
        t->session_ = GObjectPtr<SoupSession>::adopt(
            soup_session_new_with_options("timeout", static_cast<guint>(request.timeoutSeconds), nullptr));
        if (GTlsDatabase* authorities = namedAuthorities())
            soup_session_set_tls_database(t->session_.get(), authorities);
        // Null for a URL libsoup cannot use; begin checks for that.
        t->message_ = GObjectPtr<SoupMessage>::adopt(soup_message_new("GET", request.url.c_str()));
        return t;
    }

    void begin(const HttpRequest& request)
    {
        if (!message_) {
            finish(0, "The URL is not valid: " + request.url);
            return;
        }
        SoupMessageHeaders* headers = soup_message_get_request_headers(message_.get());
        for (const auto& [name, value] : request.headers)
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
        if (toFile_) {
            gchar* path = nullptr;
            GError* error = nullptr;
            // Created exclusively, 0600; the process id tells a later start whose it is.
            const std::string name = "korrowan-download-" + std::to_string(::getpid()) + "-XXXXXX";
            fd_ = g_file_open_tmp(name.c_str(), &path, &error);
            if (fd_ < 0) {
                const std::string text = error->message;
                g_error_free(error);
                finish(0, text);
                return;
            }
            file_ = path;
            g_free(path);
        }
        // The pending callbacks get a bare pointer, so the transfer owns itself until finish lets
        // go, and a caller may drop its handle without ending the request. The early failures
        // above don't need this, as the caller still holds a reference.
        keepAlive_ = shared_from_this();
        soup_session_send_async(session_.get(), message_.get(), G_PRIORITY_DEFAULT, cancellable_.get(), &sent, this);
    }

    std::function<void(std::int64_t, std::int64_t)> progress;
    std::int64_t maxFile = 0; // a download's limit; 0 for none
    std::function<void(HttpResponse)> gotBody;
    std::function<void(DownloadResult)> gotFile;

    ~SoupTransfer() override { dropFile(); }

private:
    static void sent(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto* self = static_cast<SoupTransfer*>(data);
        GError* error = nullptr;
        GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
        if (!stream) {
            self->fail(error);
            return;
        }
        self->stream_ = GObjectPtr<GInputStream>::adopt(stream);
        // An HTTP error is no transfer error: the body of a 404 is read like any other, and the
        // result has status 404 with an empty error text.
        self->status_ = static_cast<int>(soup_message_get_status(self->message_.get()));
        SoupMessageHeaders* headers = soup_message_get_response_headers(self->message_.get());
        // Without a Content-Length, as with a chunked answer, expected_ stays 0 and progress is
        // given 0 as the total.
        if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
            self->expected_ = soup_message_headers_get_content_length(headers);
        self->readMore();
    }

    // Only one read is pending at a time; the next starts after the last chunk is stored, which
    // keeps the body in order.
    void readMore()
    {
        g_input_stream_read_bytes_async(stream_.get(), chunkSize, G_PRIORITY_DEFAULT, cancellable_.get(), &gotChunk,
                                        this);
    }

    static void gotChunk(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto* self = static_cast<SoupTransfer*>(data);
        GError* error = nullptr;
        GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
        if (!bytes) {
            self->fail(error);
            return;
        }
        gsize size = 0;
        const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        // An empty chunk marks the end of the body; a failed read gives null instead.
        if (size == 0) {
            g_bytes_unref(bytes);
            self->finish(self->status_, {});
            return;
        }
        const std::string problem = self->keep(chunk, size);
        g_bytes_unref(bytes);
        if (!problem.empty()) {
            self->finish(self->status_, problem);
            return;
        }
        // The callback may cancel the transfer: the next read then fails as cancelled and ends it
        // through fail.
        if (self->progress) self->progress(self->written_, self->expected_);
        self->readMore();
    }

    // Can run repeatedly, from cancel, finish and the destructor. Resetting both fields keeps a
    // later call from closing a descriptor number that has since been reused.
    void dropFile()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!file_.empty()) ::unlink(file_.c_str());
        file_.clear();
    }

    // Stores a chunk; the reason when it cannot.
    std::string keep(const char* chunk, gsize size)
    {
        // Counted before the chunk is stored, so a refused chunk is included. With a limit of
        // 100000 and two chunks of 65536, the second makes 131072 and is refused, and the result's
        // written says 131072.
        written_ += static_cast<std::int64_t>(size);
        if (toFile_ && maxFile > 0 && written_ > maxFile) {
            tooLarge_ = true;
            return "The download is larger than " + std::to_string(maxFile) + " bytes";
        }
        // cancel() has already closed and removed the file while this chunk was on its way.
        if (toFile_ && fd_ < 0) return "Operation was cancelled";
        if (!toFile_) {
            // A body of exactly maxBody_ bytes passes: with a limit of 100 and 60 held, a chunk of
            // 40 fits, while one of 41 is refused whole.
            if (body_.size() + size > maxBody_) {
                tooLarge_ = true;
                return "The answer is too long";
            }
            body_.append(chunk, size);
            return {};
        }
        // write may take only part of the chunk: if 40000 of 65536 bytes go out, the next round
        // writes the other 25536. An interrupted call is repeated.
        while (size > 0) {
            const ssize_t count = ::write(fd_, chunk, size);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) return std::strerror(errno);
            chunk += count;
            size -= static_cast<gsize>(count);
        }
        return {};
    }

    // Takes ownership of the error, so the text and the cancelled flag are read before it is
    // freed. The status is reported as 0 even if the server had already answered.
    void fail(GError* error)
    {
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        const std::string text = error->message;
        g_error_free(error);
        finish(0, text, cancelled);
    }

    void finish(int status, const std::string& error, bool cancelled = false)
    {
        // Set before the callback runs, so a cancel from inside it does nothing.
        ended_ = true;
        const auto self = std::move(keepAlive_); // this transfer lives until the end of this call
        // Closed before the callback, which can then move a finished file.
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (tooLarge_ && toFile_) dropFile(); // nothing past the limit stays on disk
        // An answer over the limit still carries the server's status.
        const int answered = error.empty() || tooLarge_ ? status : 0;
        // A 200 whose file could not be written reports status 0 with the reason; a 200 that went
        // over the limit keeps 200 and sets tooLarge.
        if (gotBody) {
            HttpResponse response;
            response.status = answered;
            response.error = error;
            response.cancelled = cancelled;
            response.tooLarge = tooLarge_;
            if (error.empty()) response.body = std::move(body_);
            // Moved out so that whatever the callback captured is released after this one call,
            // even if the caller keeps the handle.
            auto done = std::move(gotBody);
            done(std::move(response));
        } else if (gotFile) {
            DownloadResult result;
            result.status = answered;
            result.error = error;
            result.cancelled = cancelled;
            result.tooLarge = tooLarge_;
            result.written = written_;
            // Only the path is handed over, and the file is removed from it right after the
            // callback, so the callback has to move the file before it returns.
            if (error.empty()) result.file = file_;
            auto done = std::move(gotFile);
            done(std::move(result));
        }
        progress = nullptr;
        dropFile(); // gone unless the callback moved it
    }

    GObjectPtr<GCancellable> cancellable_;
    GObjectPtr<SoupSession> session_;
    GObjectPtr<SoupMessage> message_;
    GObjectPtr<GInputStream> stream_;
    std::shared_ptr<SoupTransfer> keepAlive_;
    std::size_t maxBody_ = 0;
    bool toFile_ = false;
    bool ended_ = false;
    bool tooLarge_ = false;
    int status_ = 0;
    int fd_ = -1;
    std::string file_;
    std::string body_;
    std::int64_t written_ = 0;
    std::int64_t expected_ = 0;
};

} // namespace

std::shared_ptr<HttpTransfer> GtkHttpClient::get(const HttpRequest& request, std::size_t maxBody,
                                                 std::function<void(HttpResponse)> done)
{
    auto transfer = SoupTransfer::start(request, maxBody, false);
    // Has to be set before begin, which reports an unusable URL at once: done then runs before the
    // caller has the handle.
    transfer->gotBody = std::move(done);
    transfer->begin(request);
    return transfer;
}

std::shared_ptr<HttpTransfer> GtkHttpClient::download(const HttpRequest& request, std::int64_t maxBytes,
                                                      std::function<void(std::int64_t, std::int64_t)> progress,
                                                      std::function<void(DownloadResult)> done)
{
    // The memory limit of 0 plays no part for a file; maxFile applies instead, and a maxBytes of
    // zero or less means no limit.
    auto transfer = SoupTransfer::start(request, 0, true);
    transfer->maxFile = maxBytes;
    transfer->progress = std::move(progress);
    transfer->gotFile = std::move(done);
    transfer->begin(request);
    return transfer;
}

} // namespace platform::gtk
