/*
 * Runs an action once from a GLib timeout; the source id is nonzero only while the timeout is
 * pending.
 */
#include "platform/gtk/GtkTimer.h"

#include <cmath>

namespace platform::gtk {

GtkTimer::GtkTimer(double seconds, std::function<void()> action) : state_(std::make_unique<State>())
{
    state_->action = std::move(action);
    // Negative delays become 0 ms; 0.0166 s rounds to 17 ms.
    const auto ms = static_cast<guint>(std::lround(std::max(0.0, seconds) * 1000.0));
    state_->source = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, &GtkTimer::fire, state_.get(), nullptr);
}

GtkTimer::~GtkTimer()
{
    if (state_->source) g_source_remove(state_->source);
}

gboolean GtkTimer::fire(gpointer data)
{
    auto* state = static_cast<State*>(data);
    // Cleared first, so a destructor run by the action removes nothing.
    state->source = 0;
    // The action may destroy this timer; nothing of it is touched afterwards.
    auto action = std::move(state->action);
    action();
    return G_SOURCE_REMOVE;
}

} // namespace platform::gtk
