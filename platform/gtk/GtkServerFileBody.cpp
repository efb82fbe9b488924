/*
 * Streams a file span into a libsoup response, one chunk at a time. streamFileBody ties a FileBody
 * to the message and starts readMore, which sends a worker thread to fill a buffer; onRead then
 * appends it on the main thread and asks for more. Each written chunk lowers the queue count and
 * calls readMore again, so disk reads follow the pace of the socket. Cancelling the shared
 * cancellable is the one stop signal, and callbacks check it before they touch the message.
 */
#include "platform/gtk/GtkServerFileBody.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/gtk/GObjectPtr.h"
#include "platform/linux/FileSpanReader.h"

namespace platform::gtk {

namespace {

constexpr std::int64_t chunkSize = 1024 * 1024;
// Chunks read or being read and not yet written: bounds a response's memory
// whatever the file's size, and keeps the socket fed while the next is read.
constexpr int chunksAhead = 4;

struct Read {
    std::shared_ptr<const posix::FileSpanReader> source; // never changes once made, so workers share it
    std::int64_t offset = 0; // within the span
    std::int64_t length = 0;
};

// Lives on the main thread. `message` is valid until `cancellable` is cancelled.
struct FileBody : std::enable_shared_from_this<FileBody> {
    SoupServerMessage* message = nullptr;
    std::shared_ptr<const posix::FileSpanReader> source;
    GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    // First offset not yet asked for; it moves when a read is scheduled, not when it ends.
    std::int64_t next = 0;
    // Raised when a read is scheduled, lowered once its chunk is written.
    int ahead = 0;
    // One read at a time, which keeps the appended chunks in file order.
    bool reading = false;

    bool cancelled() const { return g_cancellable_is_cancelled(cancellable.get()); }
};

// Runs on a worker thread, so it uses only the Read and the cancellable, never the FileBody.
void readChunk(GTask* task, gpointer, gpointer data, GCancellable* cancellable)
{
    const Read& read = *static_cast<const Read*>(data);
    if (g_cancellable_is_cancelled(cancellable)) return g_task_return_pointer(task, nullptr, nullptr);
    auto* buffer = static_cast<char*>(g_malloc(static_cast<gsize>(read.length)));
    std::int64_t done = 0;
    // A read may return fewer bytes than asked, so go on from where it stopped. Zero bytes before
    // the chunk is full counts as a failure.
    while (done < read.length) {
        const posix::SpanRead part =
            read.source->read(buffer + done, static_cast<std::size_t>(read.length - done), read.offset + done);
        if (part.bytes <= 0) {
            g_free(buffer);
            return g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, "%s",
                                           part.fault ? part.fault : g_strerror(part.systemError));
        }
        done += part.bytes;
    }
    // The GBytes takes over the buffer; the destroy function frees it if the result is never
    // collected.
    g_task_return_pointer(task, g_bytes_new_take(buffer, static_cast<gsize>(done)),
                          reinterpret_cast<GDestroyNotify>(g_bytes_unref));
}

void stop(FileBody& body) { g_cancellable_cancel(body.cancellable.get()); }

// Breaks the connection so the client cannot take what it got for the whole.
void dropConnection(FileBody& body)
{
    SoupServerMessage* message = body.message;
    // Stop first, so that whatever closing the connection sets off finds the body cancelled.
    stop(body);
    if (GIOStream* connection = soup_server_message_steal_connection(message)) {
        g_io_stream_close(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
}

void readMore(FileBody& body);

void onRead(GObject*, GAsyncResult* result, gpointer data)
{
    // Takes back the reference readMore allocated, keeping the body alive to the end of this call
    // even if the message goes.
    const std::unique_ptr<std::shared_ptr<FileBody>> holder(static_cast<std::shared_ptr<FileBody>*>(data));
    FileBody& body = **holder;
    body.reading = false;
    GError* error = nullptr;
    auto* chunk = static_cast<GBytes*>(g_task_propagate_pointer(G_TASK(result), &error));
    g_clear_error(&error);
    if (body.cancelled()) {
        if (chunk) g_bytes_unref(chunk);
        return;
    }
    if (!chunk) return dropConnection(body);
    SoupMessageBody* out = soup_server_message_get_response_body(body.message);
    soup_message_body_append_bytes(out, chunk);
    g_bytes_unref(chunk);
    // No other read is in flight here, so `next` at the end means this was the last chunk. The end
    // is marked before unpausing, so the writer finds both.
    if (body.next >= body.source->span().length()) soup_message_body_complete(out);
    soup_server_message_unpause(body.message);
    readMore(body);
}

void readMore(FileBody& body)
{
    const std::int64_t length = body.source->span().length();
    if (body.reading || body.ahead >= chunksAhead || body.next >= length || body.cancelled()) return;
    auto* read = new Read{body.source, body.next, std::min(chunkSize, length - body.next)};
    // A span of 2,621,440 bytes is read as 1,048,576, 1,048,576 and 524,288; then `next` equals
    // the length and reading ends.
    body.next += read->length;
    ++body.ahead;
    body.reading = true;
    GTask* task = g_task_new(nullptr, body.cancellable.get(), onRead, new std::shared_ptr<FileBody>(body.shared_from_this()));
    g_task_set_task_data(task, read, [](gpointer p) { delete static_cast<Read*>(p); });
    g_task_run_in_thread(task, readChunk);
    // The running task holds its own reference until onRead has been called.
    g_object_unref(task);
}

void onWroteChunk(SoupServerMessage*, gpointer data)
{
    auto& body = *static_cast<FileBody*>(data);
    --body.ahead;
    readMore(body);
}

void onFinished(SoupServerMessage*, gpointer data) { stop(*static_cast<FileBody*>(data)); }

} // namespace

void streamFileBody(SoupServerMessage* message, std::shared_ptr<FileSpan> span)
{
    SoupMessageBody* out = soup_server_message_get_response_body(message);
    // Without this soup would keep each written chunk, and the whole file would pile up in memory.
    soup_message_body_set_accumulate(out, FALSE);
    if (g_strcmp0(soup_server_message_get_method(message), "HEAD") == 0 || span->length() == 0) {
        soup_message_body_complete(out);
        return;
    }
    auto body = std::make_shared<FileBody>();
    body->message = message;
    body->source = std::make_shared<const posix::FileSpanReader>(std::move(span));
    // The message owns the body; reads in flight hold it too, and find it stopped.
    g_object_set_data_full(G_OBJECT(message), "vesk-file-body", new std::shared_ptr<FileBody>(body), [](gpointer p) {
        auto* holder = static_cast<std::shared_ptr<FileBody>*>(p);
        // A read in flight can outlive the message, so it must find the body cancelled before this
        // reference goes.
        stop(**holder);
        delete holder;
    });
    // The handlers get a plain pointer, valid because the message's own data holds the body.
    g_signal_connect(message, "wrote-chunk", G_CALLBACK(onWroteChunk), body.get());
    g_signal_connect(message, "finished", G_CALLBACK(onFinished), body.get());
    g_signal_connect(message, "disconnected", G_CALLBACK(onFinished), body.get());
    readMore(*body);
}

} // namespace platform::gtk
