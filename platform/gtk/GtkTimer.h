#pragma once
// A one-shot GLib timeout; destroying it before it fires cancels it.
#include <functional>
#include <glib.h>
#include <memory>

#include "platform/Toolkit.h"

namespace platform::gtk {

class GtkTimer : public Timer {
public:
    GtkTimer(double seconds, std::function<void()> action);
    ~GtkTimer() override;

private:
    struct State {
        guint source = 0;
        std::function<void()> action;
    };
    static gboolean fire(gpointer state);
    std::unique_ptr<State> state_;
};

} // namespace platform::gtk
