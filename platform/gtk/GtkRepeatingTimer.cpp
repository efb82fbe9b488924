/*
 * Runs an action at a steady interval from a GLib source on the default main context. The source
 * has no timeout of its own: fire sets the next due time and then calls the action, which may
 * destroy the timer.
 */
#include "platform/gtk/GtkRepeatingTimer.h"

#include <algorithm>
#include <cmath>

namespace platform::gtk {

namespace {
gboolean dispatch(GSource*, GSourceFunc callback, gpointer data) { return callback(data); }
// Without prepare and check functions GLib goes by the source's ready time alone.
GSourceFuncs readyTimeSource = {nullptr, nullptr, dispatch, nullptr, nullptr, nullptr};
} // namespace

// Seconds become whole microseconds, so 1/120 gives 8333. The minimum of 1 keeps the due time
// moving forward for a zero or negative interval. due_ needs interval_, which is declared before
// it.
GtkRepeatingTimer::GtkRepeatingTimer(double interval, std::function<void()> action)
    : source_(g_source_new(&readyTimeSource, sizeof(GSource)))
    , interval_(std::max<gint64>(1, std::llround(interval * 1e6)))
    , due_(g_get_monotonic_time() + interval_)
    , action_(std::make_shared<std::function<void()>>(std::move(action)))
{
    g_source_set_callback(source_, &GtkRepeatingTimer::fire, this, nullptr);
    g_source_set_ready_time(source_, due_);
    g_source_attach(source_, nullptr);
}

GtkRepeatingTimer::~GtkRepeatingTimer()
{
    // Detaches the source so that fire is not called again; the unref then drops the reference
    // from its creation.
    g_source_destroy(source_);
    g_source_unref(source_);
}

gboolean GtkRepeatingTimer::fire(gpointer data)
{
    auto* self = static_cast<GtkRepeatingTimer*>(data);
    // Keep the beat; after a stall start afresh instead of firing a burst to catch up.
    const gint64 now = g_get_monotonic_time();
    // With an interval of 8333 and a due time of 100000, a call at 101000 sets 108333, so lateness
    // does not add up. A call at 150000 finds 108333 already past and sets 158333.
    self->due_ += self->interval_;
    if (self->due_ <= now) self->due_ = now + self->interval_;
    g_source_set_ready_time(self->source_, self->due_);
    // The action may destroy this timer.
    auto action = self->action_;
    (*action)();
    return G_SOURCE_CONTINUE;
}

} // namespace platform::gtk
