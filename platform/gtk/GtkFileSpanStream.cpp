#include "platform/gtk/GtkFileSpanStream.h"

#include <algorithm>
#include <optional>

#include "platform/linux/FileSpanReader.h"

namespace platform::gtk {

namespace {

// Larger reads than the engine asks for gain nothing; this caps a caller
// that asks for a huge buffer at once.
constexpr gsize chunkLimit = 256 * 1024;

struct SpanState {
    std::optional<posix::FileSpanReader> reader;
    std::int64_t length = 0;
    std::int64_t done = 0;
};

struct VeskFileSpanStream {
    GInputStream parent;
    SpanState* state;
};

struct VeskFileSpanStreamClass {
    GInputStreamClass parent;
};

G_DEFINE_TYPE(VeskFileSpanStream, vesk_file_span_stream, G_TYPE_INPUT_STREAM)

gssize readSpan(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error)
{
    SpanState& state = *reinterpret_cast<VeskFileSpanStream*>(stream)->state;
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
    const std::int64_t left = state.length - state.done;
    if (left <= 0 || count == 0) return 0;
    if (!state.reader) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CLOSED, "the stream is closed");
        return -1;
    }
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, std::min(count, chunkLimit)));
    const posix::SpanRead read = state.reader->read(buffer, want, state.done);
    if (read.systemError) {
        g_set_error(error, G_IO_ERROR, g_io_error_from_errno(read.systemError), "%s", g_strerror(read.systemError));
        return -1;
    }
    if (read.fault) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, read.fault);
        return -1;
    }
    state.done += read.bytes;
    return read.bytes;
}

gboolean closeSpan(GInputStream* stream, GCancellable*, GError**)
{
    // The descriptor goes now, not when the last reference to the stream does.
    reinterpret_cast<VeskFileSpanStream*>(stream)->state->reader.reset();
    return TRUE;
}

void finalizeSpan(GObject* object)
{
    delete reinterpret_cast<VeskFileSpanStream*>(object)->state;
    G_OBJECT_CLASS(vesk_file_span_stream_parent_class)->finalize(object);
}

void vesk_file_span_stream_class_init(VeskFileSpanStreamClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = finalizeSpan;
    // The default asynchronous read runs read_fn on a worker thread, so a slow
    // disk never holds up the main loop; each stream has one read in flight.
    G_INPUT_STREAM_CLASS(klass)->read_fn = readSpan;
    G_INPUT_STREAM_CLASS(klass)->close_fn = closeSpan;
}

void vesk_file_span_stream_init(VeskFileSpanStream* self) { self->state = new SpanState; }

} // namespace

GInputStream* newFileSpanStream(std::shared_ptr<FileSpan> span)
{
    auto* stream = static_cast<VeskFileSpanStream*>(g_object_new(vesk_file_span_stream_get_type(), nullptr));
    stream->state->length = span->length();
    stream->state->reader.emplace(std::move(span));
    return G_INPUT_STREAM(stream);
}

} // namespace platform::gtk
