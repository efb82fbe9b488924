// Work done once per frame the main window shows: the frame clock's tick.
#include "platform/gtk/GtkGameWindow.h"

namespace platform::gtk {

namespace {

class FrameWatch : public Subscription {
public:
    FrameWatch(GtkWidget* widget, std::function<void()> onFrame) : widget_(widget), onFrame_(std::move(onFrame))
    {
        g_object_ref(widget_);
        id_ = gtk_widget_add_tick_callback(widget_, &FrameWatch::tick, this, nullptr);
    }
    ~FrameWatch() override
    {
        gtk_widget_remove_tick_callback(widget_, id_);
        g_object_unref(widget_);
    }
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

private:
    static gboolean tick(GtkWidget*, GdkFrameClock*, gpointer data)
    {
        // A copy: the action may end this watch (GTK keeps its own record alive meanwhile).
        const auto action = static_cast<FrameWatch*>(data)->onFrame_;
        action();
        return G_SOURCE_CONTINUE;
    }

    GtkWidget* widget_;
    std::function<void()> onFrame_;
    guint id_ = 0;
};

} // namespace

std::unique_ptr<Subscription> GtkGameWindow::watchFrames(std::function<void()> onFrame)
{
    return std::make_unique<FrameWatch>(GTK_WIDGET(window_), std::move(onFrame));
}

} // namespace platform::gtk
