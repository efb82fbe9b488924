/*
 * Follows this process's standard error to its target and words that for a player.
 */
#include "main/app/LogLocation.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "main/common/Environment.h"

namespace LogLocation {

std::string describe(std::string_view target, bool journal)
{
    // Comes first because a journal stream is a socket, whose link text would otherwise match only
    // the last line.
    if (journal) return "the system journal (journalctl --user)";
    // Must precede the general "/" test, which would present these devices as log files.
    if (target == "/dev/null") return "no file: error output goes to /dev/null (start korrowan from a terminal to see it)";
    if (target.starts_with("/dev/pts/") || target.starts_with("/dev/tty")) return "the terminal Korrowan was started from";
    if (target.starts_with("/")) return std::string(target);
    return "the error output of the program that started Korrowan";
}

std::string current()
{
    char target[4096];
    // readlink adds no terminating zero, so the view takes its length; on failure it is empty and
    // describe() falls to its last line.
    const ssize_t length = ::readlink("/proc/self/fd/2", target, sizeof target - 1);
    const std::string_view link(target, length > 0 ? static_cast<std::size_t>(length) : 0);

    // systemd names the journal stream it gave the process as "device:inode".
    bool journal = false;
    struct stat info {};
    // The variable can be inherited by a process whose error output was redirected since, so its
    // numbers must match the open descriptor.
    if (const auto stream = Environment::value("JOURNAL_STREAM"); stream && ::fstat(STDERR_FILENO, &info) == 0) {
        unsigned long long device = 0, inode = 0;
        journal = std::sscanf(stream->c_str(), "%llu:%llu", &device, &inode) == 2 && device == info.st_dev &&
                  inode == info.st_ino;
    }
    return describe(link, journal);
}

} // namespace LogLocation
