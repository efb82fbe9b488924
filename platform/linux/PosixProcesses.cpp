/*
 * Starts external programs in two ways: run() waits and returns the exit code with stdout and
 * stderr merged in one string, while startDetached() returns once the program has replaced its
 * forked process or failed to. Both rely on close-on-exec pipes, one for the output, the other for
 * an exec error.
 */
#include "platform/linux/PosixProcesses.h"

#include "platform/linux/LaunchEnvironment.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::posix {
namespace {

// The entries point into `path` and `arguments`, so both must outlive the result unchanged; exec
// stops at the closing null.
std::vector<char*> argv(const std::string& path, const std::vector<std::string>& arguments)
{
    std::vector<char*> out;
    out.push_back(const_cast<char*>(path.c_str()));
    for (const auto& argument : arguments) out.push_back(const_cast<char*>(argument.c_str()));
    out.push_back(nullptr);
    return out;
}

void closeQuietly(int fd)
{
    if (fd >= 0) ::close(fd);
}

} // namespace

ProcessResult PosixProcesses::run(const std::string& path, const std::vector<std::string>& arguments)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return {-1, std::strerror(errno)};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
    auto args = argv(path, arguments);
    LaunchEnvironment environment(environ);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, args.data(), environment.entries());
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, the read loop below would never see the end of the
    // output.
    closeQuietly(pipe[1]);
    if (error != 0) {
        closeQuietly(pipe[0]);
        return {-1, std::strerror(error)};
    }

    // Read to the end first: a program that fills the pipe must not block on us.
    std::string output;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(pipe[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        output.append(buffer, static_cast<std::size_t>(count));
    }
    closeQuietly(pipe[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A program that exits with 3 gives 3; one killed by a signal gives -1, as a failed start
    // does, but with its output instead of an error text.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::move(output)};
}

bool PosixProcesses::startDetached(const std::string& path, const std::vector<std::string>& arguments)
{
    // Everything the children need is made before forking: they only call
    // async-signal-safe functions.
    auto args = argv(path, arguments);
    LaunchEnvironment environment(environ);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;

    const pid_t child = ::fork();
    if (child < 0) {
        closeQuietly(report[0]);
        closeQuietly(report[1]);
        return false;
    }
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        // The middle process leaves at once, so the parent's wait is short and the orphaned
        // grandchild leaves no zombie here. _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            if (null != STDIN_FILENO) ::close(null);
        }
        ::execve(path.c_str(), args.data(), environment.entries());
        const int error = errno;
        [[maybe_unused]] const auto written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    closeQuietly(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // The write end closes on a successful exec; a started program reports nothing.
    int error = 0;
    ssize_t count;
    while ((count = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {}
    closeQuietly(report[0]);
    // Both checks are needed: if the second fork fails, nothing is written and count is 0, but the
    // status is 1; if exec fails, the status is 0 but count is the size of an int.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && count == 0;
}

} // namespace platform::posix
