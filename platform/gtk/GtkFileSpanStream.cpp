#include "platform/gtk/GtkFileSpanStream.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::gtk {

namespace {

// Larger reads than the engine asks for gain nothing; this caps a caller
// that asks for a huge buffer at once.
constexpr gsize chunkLimit = 256 * 1024;

struct SpanState {
    std::shared_ptr<FileSpan> span;
    std::int64_t done = 0;
    struct stat initial {}; // a failed fstat leaves it zero, and the first read fails
};

struct VeskFileSpanStream {
    GInputStream parent;
    SpanState* state;
};

struct VeskFileSpanStreamClass {
    GInputStreamClass parent;
};

G_DEFINE_TYPE(VeskFileSpanStream, vesk_file_span_stream, G_TYPE_INPUT_STREAM)

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ino == b.st_ino;
}

gssize readSpan(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error)
{
    SpanState& state = *reinterpret_cast<VeskFileSpanStream*>(stream)->state;
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
    const std::int64_t left = state.span->length() - state.done;
    if (left <= 0 || count == 0) return 0;

    struct stat now {};
    if (::fstat(state.span->fd(), &now) != 0) {
        const int code = errno;
        g_set_error(error, G_IO_ERROR, g_io_error_from_errno(code), "%s", g_strerror(code));
        return -1;
    }
    if (!sameFile(now, state.initial)) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, "the file changed while it was served");
        return -1;
    }
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, std::min(count, chunkLimit)));
    for (;;) {
        const ssize_t n = ::pread(state.span->fd(), buffer, want, state.span->offset() + state.done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            g_set_error(error, G_IO_ERROR, g_io_error_from_errno(code), "%s", g_strerror(code));
            return -1;
        }
        if (n == 0) {
            g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, "the file ended before its length");
            return -1;
        }
        state.done += n;
        return n;
    }
}

gboolean closeSpan(GInputStream* stream, GCancellable*, GError**)
{
    // The descriptor goes now, not when the last reference to the stream does.
    reinterpret_cast<VeskFileSpanStream*>(stream)->state->span.reset();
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
    stream->state->span = std::move(span);
    ::fstat(stream->state->span->fd(), &stream->state->initial);
    return G_INPUT_STREAM(stream);
}

} // namespace platform::gtk
