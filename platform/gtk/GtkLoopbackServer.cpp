/*
 * Serves a SchemeHandler over HTTP on a loopback port the system picks. startLoopbackServer binds
 * and listens at once, and the server object watches the socket until a first connection makes
 * serve hand it to libsoup. After that each request is wrapped in a ServerTask, through which the
 * handler reads the request and writes its answer.
 */
#include "platform/gtk/GtkLoopbackServer.h"

#include <libsoup/soup.h>
#include <string>
#include <utility>

#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/GtkServerFileBody.h"

namespace platform::gtk {

namespace {

// Presents one libsoup message as a scheme task. It borrows the message and lives on onRequest's
// stack, so it is valid only until the handler's start returns.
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
        // The view need not end in a zero byte, so libsoup gets a terminated copy.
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
        // The length is set apart from the other headers, through libsoup's own call. The
        // handler's value wins over the body's: a header of 500 with an empty body still announces
        // 500, and without the header bodyLength() counts.
        const auto length = response.header("Content-Length");
        soup_message_headers_set_content_length(headers, length ? g_ascii_strtoll(length->c_str(), nullptr, 10)
                                                                : response.bodyLength());
        // A file takes its own path and is streamed; the in-memory body below is then not used.
        if (response.file) return streamFileBody(message_, std::move(response.file));
        SoupMessageBody* out = soup_server_message_get_response_body(message_);
        // Copied, because the response is gone when this method returns.
        if (response.body.size) soup_message_body_append(out, SOUP_MEMORY_COPY, response.body.data, response.body.size);
        soup_message_body_complete(out);
    }
    // The error code is dropped; the client sees status 400 for every failure.
    void fail(int) override { soup_server_message_set_status(message_, SOUP_STATUS_BAD_REQUEST, nullptr); }

private:
    SoupServerMessage* message_;
};

void onRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data)
{
    ServerTask task(message);
    static_cast<SchemeHandler*>(data)->start(task);
}

// The socket listens from the start, so the port can be handed out at once;
// libsoup's server is only made when the first connection waits on it, which
// a game without large files or media never does.
class GtkLoopbackServer : public LoopbackServer {
public:
    GtkLoopbackServer(GObjectPtr<GSocket> socket, std::shared_ptr<SchemeHandler> handler, int port)
        : socket_(std::move(socket)), handler_(std::move(handler)), port_(port)
    {
        // Readable means a connection is waiting. It is not accepted here, so libsoup can take it
        // from the queue itself once it listens.
        watch_ = g_socket_create_source(socket_.get(), G_IO_IN, nullptr);
        g_source_set_callback(watch_, G_SOURCE_FUNC(onFirstConnection), this, nullptr);
        // A null context is the default main loop.
        g_source_attach(watch_, nullptr);
    }
    ~GtkLoopbackServer() override
    {
        // The watch carries a bare pointer to this object and must be gone before it.
        dropWatch();
        // Once libsoup has the socket it is shut down through the server; before that, or after a
        // failed start, it is closed directly.
        if (server_) soup_server_disconnect(server_.get());
        else g_socket_close(socket_.get(), nullptr);
    }
    int port() const override { return port_; }

private:
    static gboolean onFirstConnection(GSocket*, GIOCondition, gpointer self)
    {
        static_cast<GtkLoopbackServer*>(self)->serve();
        return G_SOURCE_REMOVE;
    }

    void dropWatch()
    {
        // Null once serve has run, which has released the watch already.
        if (!watch_) return;
        g_source_destroy(watch_);
        g_source_unref(watch_);
        watch_ = nullptr;
    }

    void serve()
    {
        server_ = GObjectPtr<SoupServer>::adopt(soup_server_new("server-header", nullptr, nullptr));
        // A null path makes onRequest answer for every path. The handler is passed as a bare
        // pointer that handler_ keeps alive.
        soup_server_add_handler(server_.get(), nullptr, onRequest, handler_.get(), nullptr);
        GError* error = nullptr;
        if (!soup_server_listen_socket(server_.get(), socket_.get(), SoupServerListenOptions(0), &error)) {
            // Refused rather than left waiting: the page's load fails at once.
            g_printerr("[native] file server unavailable (%s)\n", error ? error->message : "unknown error");
            g_clear_error(&error);
            server_.reset();
            g_socket_close(socket_.get(), nullptr);
        }
        // The callback returns G_SOURCE_REMOVE, which detaches the watch.
        g_source_unref(watch_);
        watch_ = nullptr;
    }

    GObjectPtr<GSocket> socket_;
    std::shared_ptr<SchemeHandler> handler_;
    int port_;
    GSource* watch_ = nullptr;
    // Declared last and so destroyed first, before the handler it points to. Empty until the first
    // connection, and again if listening fails.
    GObjectPtr<SoupServer> server_;
};

} // namespace

LoopbackServerStart startLoopbackServer(std::shared_ptr<SchemeHandler> handler)
{
    GError* error = nullptr;
    auto socket = GObjectPtr<GSocket>::adopt(
        g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error));
    if (socket) {
        // Port 0 asks the system for a free one, and the address keeps the server reachable from
        // this machine only.
        auto address = GObjectPtr<GSocketAddress>::adopt(g_inet_socket_address_new_from_string("127.0.0.1", 0));
        if (!g_socket_bind(socket.get(), address.get(), FALSE, &error) || !g_socket_listen(socket.get(), &error))
            socket.reset();
    }
    // A failed start returns the reason as text in place of a server.
    if (!socket) {
        std::string reason = error ? error->message : "unknown error";
        g_clear_error(&error);
        return reason;
    }
    // Asks the socket which port it really got, since 0 was requested. Connections made from now
    // on wait in the socket's queue until the main loop runs the watch.
    auto local = GObjectPtr<GSocketAddress>::adopt(g_socket_get_local_address(socket.get(), nullptr));
    const int port = local ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local.get())) : 0;
    if (port <= 0) return std::string("no port");
    return std::make_unique<GtkLoopbackServer>(std::move(socket), std::move(handler), port);
}

} // namespace platform::gtk
