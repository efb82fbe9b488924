#include "platform/gtk/GtkLoopbackServer.h"

#include <libsoup/soup.h>
#include <string>
#include <utility>

#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/GtkServerFileBody.h"

namespace platform::gtk {

namespace {

class ServerTask : public SchemeTask {
public:
    ServerTask(SoupServerMessage* message) : message_(message) {}

    std::string method() const override { return soup_server_message_get_method(message_); }
    std::optional<std::string> url() const override
    {
        char* text = g_uri_to_string(soup_server_message_get_uri(message_));
        if (!text) return std::nullopt;
        std::string url(text);
        g_free(text);
        return url;
    }
    std::optional<std::string> header(std::string_view name) const override
    {
        const char* value = soup_message_headers_get_one(soup_server_message_get_request_headers(message_),
                                                         std::string(name).c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    void finish(SchemeResponse response) override
    {
        soup_server_message_set_status(message_, static_cast<guint>(response.status), nullptr);
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message_);
        for (const auto& [name, value] : response.headers)
            if (g_ascii_strcasecmp(name.c_str(), "Content-Length") != 0)
                soup_message_headers_replace(headers, name.c_str(), value.c_str());
        const auto length = response.header("Content-Length");
        soup_message_headers_set_content_length(headers, length ? g_ascii_strtoll(length->c_str(), nullptr, 10)
                                                                : response.bodyLength());
        if (response.file) return streamFileBody(message_, std::move(response.file));
        SoupMessageBody* out = soup_server_message_get_response_body(message_);
        if (response.body.size) soup_message_body_append(out, SOUP_MEMORY_COPY, response.body.data, response.body.size);
        soup_message_body_complete(out);
    }
    void fail(int) override { soup_server_message_set_status(message_, SOUP_STATUS_BAD_REQUEST, nullptr); }

private:
    SoupServerMessage* message_;
};

void onRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data)
{
    ServerTask task(message);
    static_cast<SchemeHandler*>(data)->start(task);
}

class GtkLoopbackServer : public LoopbackServer {
public:
    GtkLoopbackServer(GObjectPtr<SoupServer> server, std::shared_ptr<SchemeHandler> handler, int port)
        : server_(std::move(server)), handler_(std::move(handler)), port_(port)
    {
    }
    ~GtkLoopbackServer() override { soup_server_disconnect(server_.get()); }
    int port() const override { return port_; }

private:
    GObjectPtr<SoupServer> server_;
    std::shared_ptr<SchemeHandler> handler_;
    int port_;
};

} // namespace

LoopbackServerStart startLoopbackServer(std::shared_ptr<SchemeHandler> handler)
{
    auto server = GObjectPtr<SoupServer>::adopt(soup_server_new("server-header", nullptr, nullptr));
    soup_server_add_handler(server.get(), nullptr, onRequest, handler.get(), nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        std::string reason = error ? error->message : "unknown error";
        g_clear_error(&error);
        return reason;
    }
    int port = 0;
    GSList* uris = soup_server_get_uris(server.get());
    if (uris) port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    if (port <= 0) return std::string("no port");
    return std::make_unique<GtkLoopbackServer>(std::move(server), std::move(handler), port);
}

} // namespace platform::gtk
