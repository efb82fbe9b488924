#include "main/update/UpdateTrial.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "main/save/AtomicFile.h"
#include "main/common/Log.h"
#include "main/update/UpdateJournal.h"
#include "main/update/UpdateRollback.h"
#include "main/update/UpdateSessionLock.h"
#include "main/update/UpdateSwap.h"
#include "main/update/UpdateSweep.h"

extern char** environ;

namespace UpdateTrial {
namespace {
using Clock = std::chrono::steady_clock;

std::string executableOf(const std::string& bundle) { return bundle + "/" + std::string(executableName); }

// Starts the bundle's executable in a session of its own; `confirm` set, it
// runs on trial and confirms through that marker. 0 when it could not start.
pid_t start(const std::string& bundle, const std::string& confirm)
{
    std::vector<std::string> variables;
    const std::string prefix = std::string(UpdateRollback::confirmVariable) + "=";
    for (char** entry = environ; entry && *entry; ++entry)
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) variables.emplace_back(*entry);
    if (!confirm.empty()) variables.push_back(prefix + confirm);
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string path = executableOf(bundle);
    char* argv[] = {path.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        Log::line("update: could not start " + path + ": " + std::strerror(error), true);
        return 0;
    }
    return pid;
}

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Ends the trial's process: politely, then for sure. Its wait status.
int stop(pid_t pid, double pollSeconds)
{
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i * pollSeconds < 10; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        pause(pollSeconds);
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

void writeNote(const UpdateJournal& journal, const std::string& reason)
{
    const std::string note = UpdateRollback::notePath(journal.currentApp);
    ::unlink(note.c_str());
    AtomicFile::replace(note, reason + "\n" + journal.version + "\n");
}

// The old copy back in place, its saves as the player left them where the new
// version cannot have been played, a note saying why, and the old version started.
int rollBack(const UpdateJournal& journal, const std::string& journalPath, const std::string& reason, bool wasReady)
{
    if (auto problem = UpdateSwap::undo(journal)) {
        // The new copy stays: complete, and better than none. Started again next time.
        Log::line("update: the previous version could not be put back: " + *problem, true);
        UpdateSwap::clear(journal, journalPath);
        start(journal.currentApp, {});
        return 1;
    }
    // After "ready" the player may have played: the newer save stays, and the
    // copy stays beside it under the name of the version that wrote it.
    if (!wasReady) UpdateSwap::restoreSaves(journal);
    writeNote(journal, reason);
    UpdateSwap::clear(journal, journalPath);
    start(journal.currentApp, {});
    return 0;
}

int commit(const UpdateJournal& journal, const std::string& journalPath)
{
    UpdateSwap::dropSaveCopies(journal);
    UpdateSwap::clear(journal, journalPath);
    return 0;
}

// Waits until no start runs from the bundle: the shell that quit, or one
// started meanwhile. Returns the lock that keeps new ones waiting.
UpdateSessionLock::Lock waitForSessions(const UpdateJournal& journal, const Timing& timing)
{
    while (UpdateSweep::processAlive(journal.shellPid)) pause(timing.pollSeconds);
    for (bool told = false;; pause(timing.pollSeconds)) {
        auto lock = UpdateSessionLock::exclusive(journal.currentApp);
        if (lock.state == UpdateSessionLock::Lock::held) return lock;
        // Where folders cannot be locked, the programs running tell.
        if (lock.state == UpdateSessionLock::Lock::unsupported && !UpdateSweep::runsFrom(journal.currentApp))
            return lock;
        if (!told)
            Log::line("update: " + journal.version + " is installed once every window of " + journal.oldVersion +
                      " is closed");
        told = true;
    }
}

} // namespace

std::string endReason(int status, bool wasReady)
{
    const std::string when = wasReady ? "soon after it was ready" : "before it was ready";
    if (WIFSIGNALED(status)) return "it crashed " + when + " (signal " + std::to_string(WTERMSIG(status)) + ")";
    return "it exited " + when + " (status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
}

int run(const std::string& journalPath, const Timing& timing)
{
    auto journal = UpdateJournal::load(journalPath);
    if (!journal || journal->step != UpdateJournal::Step::staged ||
        UpdateJournal::pathFor(journal->currentApp) != journalPath || journal->problemWith(journal->currentApp))
        return 1;
    auto sessions = waitForSessions(*journal, timing);

    // Gone or changed while the shell ended: nothing was swapped, the running version starts again.
    if (journal->holds(journal->stagedApp) != UpdateJournal::Copy::fresh ||
        journal->holds(journal->currentApp) != UpdateJournal::Copy::old) {
        Log::line("update: the staged copy is gone; " + journal->oldVersion + " starts again", true);
        UpdateSwap::clear(*journal, journalPath);
        start(journal->currentApp, {});
        return 1;
    }
    const std::string marker = UpdateRollback::markerPath(journal->currentApp);
    ::unlink(marker.c_str());
    ::unlink(UpdateRollback::pausePath(marker).c_str());
    UpdateSwap::copySaves(*journal);
    if (auto problem = UpdateSwap::exchange(*journal)) {
        Log::line("update: " + *problem + "; " + journal->oldVersion + " starts again", true);
        UpdateSwap::dropSaveCopies(*journal);
        UpdateSwap::clear(*journal, journalPath);
        start(journal->currentApp, {});
        return 1;
    }
    journal->step = UpdateJournal::Step::trial;
    journal->store(journalPath);
    // Starts that waited meanwhile find the journal on trial and start the new copy.
    sessions = {};

    const pid_t pid = start(journal->currentApp, marker);
    if (pid == 0) return rollBack(*journal, journalPath, "it could not be started", false);

    bool ready = false;
    double drawable = 0;
    Clock::time_point readyAt{};
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (clean) return commit(*journal, journalPath);
            // Its confirmation may have come just before the end.
            const bool wasReady = ready || UpdateRollback::confirmedBy(marker, pid);
            return rollBack(*journal, journalPath, endReason(status, wasReady), wasReady);
        }
        if (!ready && UpdateRollback::confirmedBy(marker, pid)) {
            ready = true;
            readyAt = Clock::now();
            journal->step = UpdateJournal::Step::ready;
            journal->store(journalPath);
        }
        if (ready && std::chrono::duration<double>(Clock::now() - readyAt).count() >= timing.settleSeconds)
            return commit(*journal, journalPath);
        if (!ready && !UpdateRollback::confirmedBy(UpdateRollback::pausePath(marker), pid)) {
            drawable += timing.pollSeconds;
            if (drawable >= timing.confirmSeconds) {
                stop(pid, timing.pollSeconds);
                const long seconds = static_cast<long>(timing.confirmSeconds);
                return rollBack(*journal, journalPath, "it was not ready within " + std::to_string(seconds) + " s",
                                false);
            }
        }
        pause(timing.pollSeconds);
    }
}

} // namespace UpdateTrial
