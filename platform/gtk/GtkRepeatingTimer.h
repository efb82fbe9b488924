#pragma once
// A repeating GLib source on the monotonic clock with microsecond due times:
// millisecond timeouts would round 1/120 s down and fire too often.
#include <functional>
#include <glib.h>
#include <memory>

#include "platform/Toolkit.h"

namespace platform::gtk {

class GtkRepeatingTimer : public Timer {
public:
    GtkRepeatingTimer(double interval, std::function<void()> action);
    ~GtkRepeatingTimer() override;
    GtkRepeatingTimer(const GtkRepeatingTimer&) = delete;
    GtkRepeatingTimer& operator=(const GtkRepeatingTimer&) = delete;

private:
    static gboolean fire(gpointer self);
    GSource* source_;
    gint64 interval_;
    gint64 due_;
    std::shared_ptr<std::function<void()>> action_;
};

} // namespace platform::gtk
