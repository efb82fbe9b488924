/*
 * Asks PulseAudio once for the default sink, blocking the caller on a private main loop until an
 * answer, a failure or the deadline. A ready context requests the server info, that answer
 * requests the sink by name, and the sink's answer fills a Read on the caller's stack. Each
 * callback that cannot continue the chain sets done, which ends the loop with the id still 0.
 */
#include "platform/AudioOutputRead.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

namespace platform {

namespace {
// Same question as the watcher: the server's default sink, then that sink's
// index, which reads as index + 1 so that 0 stays "unknown".
struct Read {
    bool done = false;
    std::uint32_t id = 0;
};

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data)
{
    auto* read = static_cast<Read*>(data);
    if (read->done) return;
    if (info) read->id = info->index + 1;
    // The sink entry settles the read, and so does a nonzero eol (end of list or error) that comes
    // without one.
    if (info || eol != 0) read->done = true;
}

void onServerInfo(pa_context* context, const pa_server_info* info, void* data)
{
    auto* read = static_cast<Read*>(data);
    if (!info || !info->default_sink_name || !*info->default_sink_name) {
        read->done = true;
        return;
    }
    pa_operation* op = pa_context_get_sink_info_by_name(context, info->default_sink_name, &onSinkInfo, data);
    // Dropping the reference does not cancel the request. Without an operation no callback will
    // follow, so the wait ends here.
    if (op) pa_operation_unref(op);
    else read->done = true;
}

void onState(pa_context* context, void* data)
{
    auto* read = static_cast<Read*>(data);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        if (pa_operation* op = pa_context_get_server_info(context, &onServerInfo, data)) pa_operation_unref(op);
        else read->done = true;
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        read->done = true;
        break;
    default:
        break;
    }
}

struct LoopFree {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextClose {
    void operator()(pa_context* context) const
    {
        // Disconnecting changes the context's state, so the callback goes first to keep onState
        // from running during the teardown.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};
} // namespace

std::uint32_t readDefaultOutputDeviceId(double timeoutSeconds)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds > 0 ? timeoutSeconds : 0));
    // Declared before the loop and the context, so it outlives both: the callbacks hold its
    // address.
    Read read;
    std::unique_ptr<pa_mainloop, LoopFree> loop(pa_mainloop_new());
    if (!loop) return 0;
    // Declared after the loop so it is closed before the loop goes.
    std::unique_ptr<pa_context, ContextClose> context(pa_context_new(pa_mainloop_get_api(loop.get()), "Korrowan"));
    if (!context) return 0;
    pa_context_set_state_callback(context.get(), &onState, &read);
    // Never start a sound server just to look at it.
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return 0;

    while (!read.done) {
        // Measured afresh on each pass, so a stream of events cannot stretch the wait past the
        // deadline.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (left <= 0) return 0;
        // The loop takes its timeout as an int of microseconds, at most about 35 minutes; a longer
        // wait, say 3600 seconds, is capped here and continued on the next pass.
        const int wait = static_cast<int>(std::min<std::int64_t>(left, std::numeric_limits<int>::max()));
        if (pa_mainloop_prepare(loop.get(), wait) < 0 || pa_mainloop_poll(loop.get()) < 0 ||
            pa_mainloop_dispatch(loop.get()) < 0)
            return 0;
    }
    return read.id;
}

} // namespace platform
