// WebKitGTK starts its web process, and before it xdg-dbus-proxy, under
// bubblewrap with new pid, uts, ipc and network namespaces (and a user
// namespace when not privileged). Where the system refuses any of that, the
// engine aborts the whole process; one short run of the same tool tells first.
#include "platform/WebSandboxProbe.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {
namespace {

// The engine's own build-time paths on Debian and the other distributions.
constexpr const char* bubblewrap = "/usr/bin/bwrap";
constexpr const char* dbusProxy = "/usr/bin/xdg-dbus-proxy";
// A hung tool must not hold the start for long.
constexpr int limitMilliseconds = 5000;

std::string lastLine(const std::string& text)
{
    std::size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string::npos) return {};
    const std::size_t start = text.rfind('\n', end);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return text.substr(from, end + 1 - from);
}

// The probe's pipe end, closed on every path.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }
    int get() const { return fd_; }
    void close()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

long elapsedMilliseconds(const timespec& since)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

} // namespace

std::optional<std::string> probeWebSandbox()
{
    // The proxy is the first program the engine runs in the sandbox; where it
    // is missing the engine fails the same way.
    std::vector<const char*> args{bubblewrap,   "--die-with-parent", "--unshare-pid", "--unshare-uts",
                                  "--unshare-ipc", "--unshare-net",   "--ro-bind",     "/usr",
                                  "/usr",          "--ro-bind-try",   "/lib",          "/lib",
                                  "--ro-bind-try", "/lib64",          "/lib64",        "--ro-bind",
                                  "/etc",          "/etc",            "--dev",         "/dev",
                                  "--proc",        "/proc",           "--tmpfs",       "/tmp",
                                  "--",            dbusProxy,         "--version",     nullptr};

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return std::string("no pipe for ") + bubblewrap + ": " + std::strerror(errno);
    Descriptor readEnd(pipe[0]);
    Descriptor writeEnd(pipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDERR_FILENO);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, bubblewrap, &actions, nullptr, const_cast<char* const*>(args.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    writeEnd.close();
    if (error != 0) return std::string(bubblewrap) + ": " + std::strerror(error);

    std::string output;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    bool timedOut = false;
    for (;;) {
        const long left = limitMilliseconds - elapsedMilliseconds(start);
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd wait{readEnd.get(), POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t count = ::read(readEnd.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        if (output.size() < 65536) output.append(buffer, static_cast<std::size_t>(count));
    }
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}

    if (timedOut) return std::string(bubblewrap) + " did not finish within 5 s";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
    if (auto line = lastLine(output); !line.empty()) return line;
    if (WIFSIGNALED(status)) return std::string(bubblewrap) + " ended by signal " + std::to_string(WTERMSIG(status));
    return std::string(bubblewrap) + " exited with status " + std::to_string(WEXITSTATUS(status));
}

} // namespace platform
