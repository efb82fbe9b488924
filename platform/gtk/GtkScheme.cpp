/*
 * Answers WebKit's requests for a custom URI scheme through a SchemeHandler. onRequest wraps each
 * request in a task on its own stack, so the handler must answer before start returns and must not
 * keep the task. The first finish or fail answers the request and later ones do nothing. A body
 * comes from a file stream or from memory that the engine reads without a copy.
 */
#include "platform/gtk/GtkScheme.h"

#include <libsoup/soup.h>

#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/GtkFileSpanStream.h"

namespace platform::gtk {

namespace {

class GtkSchemeTask : public SchemeTask {
public:
    explicit GtkSchemeTask(WebKitURISchemeRequest* request)
        : request_(GObjectPtr<WebKitURISchemeRequest>::retain(request))
    {
    }

    std::string method() const override
    {
        const char* method = webkit_uri_scheme_request_get_http_method(request_.get());
        return method ? method : "GET";
    }

    std::optional<std::string> url() const override
    {
        const char* uri = webkit_uri_scheme_request_get_uri(request_.get());
        // An empty address counts as none.
        if (!uri || !*uri) return std::nullopt;
        return std::string(uri);
    }

    std::optional<std::string> header(std::string_view name) const override
    {
        SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request_.get());
        if (!headers) return std::nullopt;
        // The C function needs a terminated string, which a string_view does not promise, hence
        // the temporary copy.
        const char* value = soup_message_headers_get_one(headers, std::string(name).c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    }

    void finish(SchemeResponse response) override
    {
        // WebKit accepts one answer per request, so the flag is set before any work starts.
        if (finished_) return;
        finished_ = true;
        // Read before the file or the body's owner is moved out of the response.
        const std::int64_t length = response.bodyLength();
        GObjectPtr<GInputStream> stream;
        if (response.file) {
            stream = GObjectPtr<GInputStream>::adopt(newFileSpanStream(std::move(response.file)));
        } else {
            // The body's owner (a buffer) lives until the engine drops the bytes.
            auto* owner = new std::shared_ptr<const void>(std::move(response.body.owner));
            // GBytes points at the data without copying it and carries one plain pointer for
            // cleanup. That pointer is a shared_ptr on the heap, and deleting it releases the
            // buffer.
            GBytes* bytes = g_bytes_new_with_free_func(
                response.body.data, response.body.size,
                [](gpointer p) { delete static_cast<std::shared_ptr<const void>*>(p); }, owner);
            stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
            // The stream holds its own reference to the bytes.
            g_bytes_unref(bytes);
        }

        WebKitURISchemeResponse* reply =
            webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length));
        webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status),
                                              soup_status_get_phrase(static_cast<guint>(response.status)));
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : response.headers) {
            soup_message_headers_append(headers, name.c_str(), value.c_str());
            // WebKit takes the content type through a setter of its own, so the header is passed
            // there as well. Header names ignore case, hence the comparison.
            if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
                webkit_uri_scheme_response_set_content_type(reply, value.c_str());
        }
        webkit_uri_scheme_response_set_http_headers(reply, headers); // takes the headers
        webkit_uri_scheme_request_finish_with_response(request_.get(), reply);
        g_object_unref(reply);
    }

    void fail(int urlErrorCode) override
    {
        if (finished_) return;
        finished_ = true;
        // The code appears only in the message; the error's domain and number are the same for
        // each failure.
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "bad URL (%d)", urlErrorCode);
        webkit_uri_scheme_request_finish_error(request_.get(), error);
        g_error_free(error);
    }

private:
    GObjectPtr<WebKitURISchemeRequest> request_;
    bool finished_ = false;
};

void onRequest(WebKitURISchemeRequest* request, gpointer data)
{
    // The data points to the caller's shared_ptr, not to the handler, so it is read afresh for
    // each request. A handler put there after registration is used, and while it is empty requests
    // fail.
    const auto& handler = *static_cast<const std::shared_ptr<SchemeHandler>*>(data);
    GtkSchemeTask task(request);
    if (handler) handler->start(task);
    // A task left unanswered would stall the page; fail it instead (a no-op once answered).
    task.fail(-1000);
}

} // namespace

void registerSchemeHandler(WebKitWebContext* context, const std::string& scheme,
                           const std::shared_ptr<SchemeHandler>* handler)
{
    // WebKit keeps this pointer, so the shared_ptr must stay in place while the context can make
    // requests. The null last argument means nothing is freed. The const_cast only fits the C
    // signature; onRequest restores the const.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), onRequest,
                                           const_cast<std::shared_ptr<SchemeHandler>*>(handler), nullptr);
}

} // namespace platform::gtk
