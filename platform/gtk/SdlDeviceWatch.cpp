/*
 * Hooks two non-blocking descriptors, an inotify one and a netlink socket, into the GLib main
 * loop. Each has a callback that drains its descriptor, filters what it read and calls changed_ at
 * most once per wake-up. A descriptor that could not be set up stays at -1 and the other works
 * without it. The callbacks hold a plain pointer to the object, so their sources must not outlive
 * it.
 */
#include "platform/gtk/SdlDeviceWatch.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <glib-unix.h>
#include <linux/netlink.h>
#include <string_view>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::gtk {

namespace {

constexpr std::uint32_t nodeEvents = IN_CREATE | IN_DELETE | IN_MOVE | IN_ATTRIB;
// udev's own multicast group (1 is the kernel's, whose events come before udev is done).
constexpr std::uint32_t udevGroup = 2;

// In /dev only the hidraw nodes (SDL's HIDAPI drivers) and the input folder matter.
bool relevantInDev(std::string_view name)
{
    // Searching from position 0 makes rfind a prefix test: "hidraw3" passes, "sda" does not.
    return name == "input" || name.rfind("hidraw", 0) == 0;
}

// A udev message: "KEY=value" entries separated by NUL bytes after a header.
bool inputDevice(const char* data, std::size_t size)
{
    const std::string_view message(data, size);
    for (std::size_t at = 0; at < message.size();) {
        const std::size_t end = message.find('\0', at);
        const std::string_view entry = message.substr(at, end == std::string_view::npos ? end : end - at);
        // Entries are compared whole. In "ab\0SUBSYSTEM=input\0" the first entry ends at 2, the
        // next runs from 3 to 18 and matches.
        if (entry == "SUBSYSTEM=input" || entry == "SUBSYSTEM=hidraw") return true;
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return false;
}

} // namespace

SdlDeviceWatch::SdlDeviceWatch(std::function<void()> changed) : changed_(std::move(changed))
{
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ >= 0) {
        ::inotify_add_watch(inotify_, "/dev", nodeEvents);
        // Comes after the /dev watch, so an input folder missing now is still noticed when it is
        // created, and onNodes then watches it.
        watchInputFolder();
        nodesSource_ = g_unix_fd_add(inotify_, G_IO_IN, &SdlDeviceWatch::onNodes, this);
    }
    udev_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (udev_ >= 0) {
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = udevGroup;
        if (::bind(udev_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            udevSource_ = g_unix_fd_add(udev_, G_IO_IN, &SdlDeviceWatch::onUdev, this);
        } else {
            ::close(udev_);
            // Keeps the destructor from closing the same descriptor again.
            udev_ = -1;
        }
    }
}

SdlDeviceWatch::~SdlDeviceWatch()
{
    // The sources go before the descriptors, so the main loop never polls a closed one.
    if (nodesSource_) g_source_remove(nodesSource_);
    if (udevSource_) g_source_remove(udevSource_);
    if (inotify_ >= 0) ::close(inotify_);
    if (udev_ >= 0) ::close(udev_);
}

void SdlDeviceWatch::watchInputFolder()
{
    // Stays -1 while the folder is missing, so a later call tries again.
    if (inputWatch_ < 0) inputWatch_ = ::inotify_add_watch(inotify_, "/dev/input", nodeEvents);
}

gboolean SdlDeviceWatch::onNodes(gint fd, GIOCondition, gpointer data)
{
    auto* self = static_cast<SdlDeviceWatch*>(data);
    bool relevant = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records vary in length: a 16-byte header with len 16 moves on by 32.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const std::string_view name = event->len ? std::string_view(event->name) : std::string_view();
            // Tested first because an overflow event carries wd -1, which would equal an unset
            // inputWatch_.
            if (event->mask & IN_Q_OVERFLOW) relevant = true;
            else if (event->wd == self->inputWatch_) {
                relevant = true;
                if (event->mask & IN_IGNORED) self->inputWatch_ = -1; // the folder itself went
            } else if (relevantInDev(name)) {
                relevant = true;
                if (name == "input" && (event->mask & (IN_CREATE | IN_MOVED_TO))) self->watchInputFolder();
            }
        }
    }
    if (relevant) self->changed_();
    return G_SOURCE_CONTINUE;
}

gboolean SdlDeviceWatch::onUdev(gint fd, GIOCondition, gpointer data)
{
    auto* self = static_cast<SdlDeviceWatch*>(data);
    bool relevant = false;
    char buffer[8192];
    for (;;) {
        const ssize_t length = ::recv(fd, buffer, sizeof buffer, 0);
        if (length < 0 && errno == EINTR) continue;
        // Announcements were lost: any of them may have been a pad.
        if (length < 0 && errno == ENOBUFS) {
            relevant = true;
            continue;
        }
        if (length <= 0) break;
        // Only a wake-up: whoever sent it, SDL reads the device itself.
        if (inputDevice(buffer, static_cast<std::size_t>(length))) relevant = true;
    }
    if (relevant) self->changed_();
    return G_SOURCE_CONTINUE;
}

} // namespace platform::gtk
