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
constexpr long limitMilliseconds = 5000;

// Returns the last line that is not blank, without trailing white space. For "a\nb\n" the end is
// index 2 and the newline before it index 1, so the result is "b". Blank text gives an empty
// string, which result() takes as no message.
std::string lastLine(const std::string& text)
{
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string::npos) return {};
    const std::size_t start = text.rfind('\n', end);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return text.substr(from, end + 1 - from);
}

long millisecondsSince(const timespec& since)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still adds up: from 1.9 s to 2.1 s it is 1000 - 800
    // = 200.
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

// The constructor starts the tool and returns at once; result() waits for it and keeps the answer.
// While pid_ is above 0 the child has not been reaped, and whoever reaps it first, result() or the
// destructor, does so once.
class BubblewrapProbe : public WebSandboxProbe {
public:
    BubblewrapProbe()
    {
        ::clock_gettime(CLOCK_MONOTONIC, &started_);
        // The proxy is the first program the engine runs in the sandbox; where
        // it is missing the engine fails the same way.
        const char* args[] = {bubblewrap,
                              "--die-with-parent",
                              "--unshare-pid", "--unshare-uts", "--unshare-ipc", "--unshare-net",
                              "--ro-bind", "/usr", "/usr",
                              "--ro-bind-try", "/lib", "/lib",
                              "--ro-bind-try", "/lib64", "/lib64",
                              "--ro-bind", "/etc", "/etc",
                              "--dev", "/dev",
                              "--proc", "/proc",
                              "--tmpfs", "/tmp",
                              "--", dbusProxy, "--version",
                              nullptr};
        int pipe[2];
        // Close-on-exec keeps both pipe ends out of the tool, apart from the copy made as its
        // standard error below.
        if (::pipe2(pipe, O_CLOEXEC) != 0) {
            answer_ = std::string("no pipe for ") + bubblewrap + ": " + std::strerror(errno);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
        // posix_spawn returns the error number instead of setting errno. Afterwards the parent
        // closes its own write end, or reading would never reach the end of the output.
        const int error =
            ::posix_spawn(&pid_, bubblewrap, &actions, nullptr, const_cast<char* const*>(args), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        if (error != 0) {
            ::close(pipe[0]);
            // The pid is unspecified after a failed spawn; -1 keeps result() and the destructor
            // from signalling or waiting for it.
            pid_ = -1;
            answer_ = std::string(bubblewrap) + ": " + std::strerror(error);
            return;
        }
        output_ = pipe[0];
    }

    ~BubblewrapProbe() override
    {
        // Reached with a live pid only if result() never finished its work. The wait after the
        // kill leaves no zombie behind.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
        }
        if (output_ >= 0) ::close(output_);
    }

    // Empty means the run succeeded, otherwise the text says why not. Blocks until the tool ends
    // or the limit passes; later calls return the stored answer.
    std::optional<std::string> result() override
    {
        if (pid_ <= 0) return answer_;
        std::string text;
        bool timedOut = false;
        for (;;) {
            // Counted from the constructor, so time spent elsewhere counts too: a first call 2 s
            // after the start waits at most 3 s more.
            const long left = limitMilliseconds - millisecondsSince(started_);
            if (left <= 0) {
                timedOut = true;
                break;
            }
            pollfd wait{output_, POLLIN, 0};
            const int ready = ::poll(&wait, 1, static_cast<int>(left));
            // Both a timeout and an interrupted poll go back to the check of the time left, which
            // decides whether to stop.
            if (ready <= 0) continue;
            char buffer[4096];
            const ssize_t count = ::read(output_, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            // Past the cap the output is still read but dropped, so a talkative tool does not
            // block on a full pipe.
            if (text.size() < 65536) text.append(buffer, static_cast<std::size_t>(count));
        }
        ::close(output_);
        output_ = -1;
        // A hung tool has to be killed first, or the wait below would hang with it.
        if (timedOut) ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        pid_ = -1;

        // The timeout is tested before the status, because the kill above would otherwise be
        // reported as an end by signal. A message from the tool goes before the bare signal or
        // status number.
        if (timedOut) answer_ = std::string(bubblewrap) + " did not finish within 5 s";
        else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) answer_ = std::nullopt;
        else if (auto line = lastLine(text); !line.empty()) answer_ = line;
        else if (WIFSIGNALED(status)) answer_ = std::string(bubblewrap) + " ended by signal " + std::to_string(WTERMSIG(status));
        else answer_ = std::string(bubblewrap) + " exited with status " + std::to_string(WEXITSTATUS(status));
        return answer_;
    }

private:
    timespec started_{};
    pid_t pid_ = -1;
    int output_ = -1;
    std::optional<std::string> answer_;
};

} // namespace

std::unique_ptr<WebSandboxProbe> WebSandboxProbe::start() { return std::make_unique<BubblewrapProbe>(); }

} // namespace platform
