#pragma once
// Wakes the pad service when input devices may have come or gone, from the
// same sources SDL reads them from, so SDL is only asked when it has news:
// the device nodes themselves (inotify on /dev/input and on /dev for hidraw
// nodes: what SDL reads inside containers, where udev is not there) and
// udev's announcements (what SDL reads elsewhere: udev tells of a device once
// its node is ready, after the node appears). Nothing else wakes it.
#include <functional>
#include <glib.h>

namespace platform::gtk {

class SdlDeviceWatch {
public:
    explicit SdlDeviceWatch(std::function<void()> changed);
    ~SdlDeviceWatch();
    SdlDeviceWatch(const SdlDeviceWatch&) = delete;
    SdlDeviceWatch& operator=(const SdlDeviceWatch&) = delete;

private:
    static gboolean onNodes(gint fd, GIOCondition condition, gpointer self);
    static gboolean onUdev(gint fd, GIOCondition condition, gpointer self);
    void watchInputFolder();

    std::function<void()> changed_;
    int inotify_ = -1;
    int inputWatch_ = -1;
    int udev_ = -1;
    guint nodesSource_ = 0;
    guint udevSource_ = 0;
};

} // namespace platform::gtk
