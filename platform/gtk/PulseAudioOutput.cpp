#include "platform/gtk/PulseAudioOutput.h"

#include <pulse/context.h>
#include <pulse/glib-mainloop.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <algorithm>
#include <utility>

namespace platform::gtk {

namespace {
// Only for a server named outright (PULSE_SERVER, client.conf), which the
// library cannot wait for: tries again after ever longer pauses.
constexpr guint firstRetrySeconds = 2;
constexpr guint lastRetrySeconds = 300;
} // namespace

class PulseAudioOutput::Watch : public Subscription {
public:
    Watch(PulseAudioOutput& owner, std::shared_ptr<std::function<void(std::uint32_t)>> reader)
        : owner_(owner), reader_(std::move(reader))
    {
    }
    ~Watch() override
    {
        if (owner_.reader_ != reader_) return;
        owner_.reader_.reset();
        owner_.disconnect();
    }

private:
    PulseAudioOutput& owner_;
    std::shared_ptr<std::function<void(std::uint32_t)>> reader_;
};

PulseAudioOutput::PulseAudioOutput() : loop_(pa_glib_mainloop_new(nullptr)) {}

PulseAudioOutput::~PulseAudioOutput()
{
    disconnect();
    pa_glib_mainloop_free(loop_);
}

std::unique_ptr<Subscription> PulseAudioOutput::watchDefaultOutput(std::function<void(std::uint32_t)> read)
{
    reader_ = std::make_shared<std::function<void(std::uint32_t)>>(std::move(read));
    if (context_) readDefault();
    else if (!retrySource_) connect(false);
    return std::make_unique<Watch>(*this, reader_);
}

// The first try fails at once without a server, so the device reads unknown
// from the start; later tries wait in the library, which connects when a server
// takes its name on the bus, without waking up before.
void PulseAudioOutput::connect(bool wait)
{
    waiting_ = wait;
    pa_context* context = pa_context_new(pa_glib_mainloop_get_api(loop_), "Korrowan");
    context_ = context;
    if (!context) {
        lost();
        return;
    }
    pa_context_set_state_callback(context, &PulseAudioOutput::onState, this);
    // Never start a sound server of our own; the desktop's is the one that matters.
    const auto flags = static_cast<pa_context_flags_t>(PA_CONTEXT_NOAUTOSPAWN | (wait ? PA_CONTEXT_NOFAIL : 0));
    if (pa_context_connect(context, nullptr, flags, nullptr) < 0 && context_ == context) lost();
}

// No server, or it went away: the device is unknown until one answers again.
// A try that could not even wait is repeated later.
void PulseAudioOutput::lost()
{
    const bool couldNotWait = waiting_;
    disconnect();
    if (!couldNotWait) connect(true);
    else {
        retrySeconds_ = retrySeconds_ ? std::min(retrySeconds_ * 2, lastRetrySeconds) : firstRetrySeconds;
        retrySource_ = g_timeout_add_seconds(retrySeconds_, &PulseAudioOutput::retry, this);
    }
    deliver(0);
}

void PulseAudioOutput::disconnect()
{
    if (retrySource_) g_source_remove(std::exchange(retrySource_, 0));
    if (!context_) return;
    pa_context* context = std::exchange(context_, nullptr);
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
}

void PulseAudioOutput::onState(pa_context* context, void* data)
{
    auto* self = static_cast<PulseAudioOutput*>(data);
    if (context != self->context_) return;
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        self->waiting_ = false;
        self->retrySeconds_ = 0;
        pa_context_set_subscribe_callback(
            context,
            [](pa_context* c, pa_subscription_event_type_t type, std::uint32_t index, void* owner) {
                onEvent(c, static_cast<int>(type), index, owner);
            },
            self);
        if (pa_operation* op = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr))
            pa_operation_unref(op);
        self->readDefault();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        self->lost();
        break;
    default:
        break;
    }
}

gboolean PulseAudioOutput::retry(gpointer data)
{
    auto* self = static_cast<PulseAudioOutput*>(data);
    self->retrySource_ = 0;
    if (self->reader_) self->connect(true);
    return G_SOURCE_REMOVE;
}

void PulseAudioOutput::onEvent(pa_context* context, int type, std::uint32_t, void* data)
{
    auto* self = static_cast<PulseAudioOutput*>(data);
    if (context == self->context_ && (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
        self->readDefault();
}

void PulseAudioOutput::readDefault()
{
    if (pa_operation* op = pa_context_get_server_info(context_, &PulseAudioOutput::onServerInfo, this))
        pa_operation_unref(op);
}

void PulseAudioOutput::onServerInfo(pa_context* context, const pa_server_info* info, void* data)
{
    auto* self = static_cast<PulseAudioOutput*>(data);
    if (context != self->context_) return;
    if (!info || !info->default_sink_name || !*info->default_sink_name) {
        self->deliver(0);
        return;
    }
    if (pa_operation* op =
            pa_context_get_sink_info_by_name(context, info->default_sink_name, &PulseAudioOutput::onSinkInfo, self))
        pa_operation_unref(op);
}

void PulseAudioOutput::onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* data)
{
    auto* self = static_cast<PulseAudioOutput*>(data);
    if (context != self->context_) return;
    if (eol < 0) self->deliver(0); // the default names a sink that is gone
    else if (info) self->deliver(info->index + 1);
}

void PulseAudioOutput::deliver(std::uint32_t id)
{
    if (auto reader = reader_) (*reader)(id);
}

} // namespace platform::gtk
