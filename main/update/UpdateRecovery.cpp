#include "main/update/UpdateRecovery.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "main/common/Log.h"
#include "main/update/UpdateJournal.h"
#include "main/update/UpdatePrepare.h"
#include "main/update/UpdateRollback.h"
#include "main/update/UpdateSessionLock.h"
#include "main/update/UpdateSwap.h"
#include "main/update/UpdateSweep.h"

namespace UpdateRecovery {
namespace {
namespace fs = std::filesystem;
using Copy = UpdateJournal::Copy;
using Step = UpdateJournal::Step;

bool alive(long pid) { return pid > 0 && UpdateSweep::processAlive(pid); }

bool exists(const std::string& path)
{
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0;
}

// The shell that wrote the journal, or the process it started to swap.
bool swapRuns(const UpdateJournal& journal, const std::string& path)
{
    return alive(journal.shellPid) || UpdateSweep::scriptRunning(path);
}

bool holdsAnywhere(const UpdateJournal& journal, Copy copy)
{
    return journal.holds(journal.currentApp) == copy || journal.holds(journal.stagedApp) == copy ||
           journal.holds(journal.asidePath()) == copy;
}

// The old copy is gone (removed by hand, say): the new one, complete, is
// better than none, as when the swap itself cannot put the old one back.
Outcome keepNewCopy(const UpdateJournal& journal, const std::string& path, const std::string& bundle)
{
    const bool moved = journal.holds(bundle) != Copy::fresh;
    if (moved) {
        const std::string& from =
            journal.holds(journal.asidePath()) == Copy::fresh ? journal.asidePath() : journal.stagedApp;
        if (journal.holds(from) != Copy::fresh || ::rename(from.c_str(), bundle.c_str()) != 0) {
            Log::line("update: the interrupted update could not be finished: neither version is complete", true);
            return Outcome::leftAlone;
        }
    }
    // The saves stay as they are, and so does the copy of the old version's beside them.
    UpdateSwap::clear(journal, path);
    sweep(bundle);
    Log::line("update: the previous version is gone; " + journal.version + " stays", true);
    return moved && !exists(path) ? Outcome::undone : Outcome::nothing;
}

Outcome finish(const UpdateJournal& journal, const std::string& path, const std::string& bundle)
{
    // Reached "ready", or confirmed it just before the kill: the player may have played it.
    const bool confirmed = journal.step == Step::ready ||
                           (journal.step == Step::trial &&
                            UpdateRollback::markerHasPid(UpdateRollback::markerPath(bundle)));
    const Copy at = journal.holds(bundle);
    if (at == Copy::neither) {
        // Put there since (a fresh install, say): it stays as it is, and so do the saves.
        UpdateSwap::clear(journal, path);
        sweep(bundle);
        Log::line("update: the interrupted update to " + journal.version + " was dropped: " + bundle +
                      " holds neither version, and stays as it is",
                  true);
        return Outcome::nothing;
    }
    if (at == Copy::fresh && confirmed) {
        UpdateSwap::dropSaveCopies(journal);
        UpdateSwap::clear(journal, path);
        sweep(bundle);
        Log::line("update: " + journal.version + " is kept", true);
        return Outcome::committed;
    }
    const bool moved = at != Copy::old;
    if (moved)
        if (auto problem = UpdateSwap::undo(journal)) {
            if (holdsAnywhere(journal, Copy::old)) {
                // Tried again at the next start.
                Log::line("update: the interrupted update could not be undone: " + *problem, true);
                return Outcome::leftAlone;
            }
            return keepNewCopy(journal, path, bundle);
        }
    // Decided by how far the swap got, not by where the copies are: a kill
    // between putting the old copy back and its saves must not lose them.
    // On trial and never confirmed, it cannot have been played: the saves as
    // they were before it. Confirmed, a rollback was under way: the newer
    // save stays, the copy beside it, as the swap itself leaves them.
    if (journal.step == Step::trial && !confirmed) UpdateSwap::restoreSaves(journal);
    if (!confirmed) UpdateSwap::dropSaveCopies(journal);
    UpdateSwap::clear(journal, path);
    sweep(bundle);
    // Not a failed version: the update is offered again.
    Log::line("update: the update to " + journal.version + " was interrupted; " + journal.oldVersion +
                  (moved ? " is back" : " stays"),
              true);
    if (!moved) return Outcome::nothing;
    // Started again from a journal still there, the start would do this again and again.
    if (exists(path)) {
        Log::line("update: " + path + " could not be removed", true);
        return Outcome::leftAlone;
    }
    return Outcome::undone;
}

} // namespace

Outcome recover(const std::string& bundle)
{
    const std::string path = UpdateJournal::pathFor(bundle);
    const auto found = UpdateJournal::find(path);
    switch (found.kind) {
    case FoundJournal::nothing: sweep(bundle); return Outcome::nothing;
    case FoundJournal::foreign:
        // Another user's file, or one another user may write: it says nothing about this user's copy.
        Log::line("update: " + path + " is not a file of this user's; it is ignored", true);
        sweep(bundle);
        return Outcome::nothing;
    case FoundJournal::unreadable:
        // The exchange is one step, so the bundle's path holds a complete copy whatever the journal said.
        Log::line("update: an unreadable update journal was removed", true);
        ::unlink(path.c_str());
        sweep(bundle);
        return Outcome::nothing;
    case FoundJournal::own: break;
    }
    const UpdateJournal& journal = *found.journal;
    if (auto problem = journal.problemWith(bundle)) {
        Log::line("update: an update journal was removed without acting on it: " + *problem, true);
        ::unlink(path.c_str());
        sweep(bundle);
        return Outcome::nothing;
    }
    // Before the exchange: the swap is about to move the folder this process runs from.
    if (journal.step == Step::staged && swapRuns(journal, path)) return Outcome::pending;
    // A version on trial whose swap was killed may still run, from either copy.
    if (swapRuns(journal, path) || UpdateSweep::runsFrom(journal.currentApp) ||
        UpdateSweep::runsFrom(journal.stagingFolder()))
        return Outcome::leftAlone;
    return finish(journal, path, bundle);
}

bool awaitSwap(const std::string& bundle, double seconds)
{
    const std::string path = UpdateJournal::pathFor(bundle);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        bool pending = UpdateSessionLock::share(bundle).state == UpdateSessionLock::Lock::busy;
        if (!pending) {
            const auto journal = UpdateJournal::load(path);
            pending = journal && journal->step == Step::staged && swapRuns(*journal, path);
        }
        if (!pending) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

std::optional<std::string> strandedBundle(const std::string& location)
{
    const fs::path copy(location);
    if (copy.filename() != "previous") return std::nullopt;
    const std::string staging = copy.parent_path().filename().string();
    const auto marker = staging.rfind(".update-");
    if (!staging.starts_with('.') || marker == std::string::npos || marker < 2) return std::nullopt;
    const std::string name = staging.substr(1, marker - 1);
    if (!UpdatePrepare::stagingOwner(staging, name)) return std::nullopt;
    struct stat info{};
    const std::string folder = copy.parent_path().string();
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 07777) != 0700)
        return std::nullopt;
    const std::string bundle = (copy.parent_path().parent_path() / name).string();
    if (exists(bundle)) return std::nullopt;
    return bundle;
}

} // namespace UpdateRecovery
