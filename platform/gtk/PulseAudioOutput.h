#pragma once
// The default audio output through libpulse on the GLib main loop: PulseAudio's
// default sink (PipeWire answers the same protocol). The id is the sink's index
// plus one, so 0 still means unknown. Nothing here blocks on the server: without
// one the id reads 0 until a server appears on the session bus.
#include <cstdint>
#include <functional>
#include <glib.h>
#include <memory>

#include "platform/AudioOutput.h"

struct pa_context;
struct pa_glib_mainloop;
struct pa_server_info;
struct pa_sink_info;

namespace platform::gtk {

class PulseAudioOutput : public AudioOutput {
public:
    PulseAudioOutput();
    ~PulseAudioOutput() override;
    PulseAudioOutput(const PulseAudioOutput&) = delete;
    PulseAudioOutput& operator=(const PulseAudioOutput&) = delete;

    // One watcher at a time; a new one takes the place of the last.
    std::unique_ptr<Subscription> watchDefaultOutput(std::function<void(std::uint32_t)> read) override;

private:
    class Watch;
    void connect(bool wait);
    void disconnect();
    void lost();
    void readDefault();
    void deliver(std::uint32_t id);
    static void onState(pa_context* context, void* self);
    static void onEvent(pa_context* context, int type, std::uint32_t index, void* self);
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static gboolean retry(gpointer self);

    pa_glib_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    guint retrySource_ = 0;
    guint retrySeconds_ = 0; // the last pause, 0 before the first
    // The context waits for a server instead of failing without one.
    bool waiting_ = false;
    std::shared_ptr<std::function<void(std::uint32_t)>> reader_;
};

} // namespace platform::gtk
