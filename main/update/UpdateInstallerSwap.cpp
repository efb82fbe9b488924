// The end of an install: the staged copy swapped in once no earlier swap of
// the bundle runs, by the journal and the swap process the quit leaves behind.
#include "main/update/UpdateInstaller.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "main/common/Log.h"
#include "main/common/TempName.h"
#include "main/update/UpdateCopyId.h"
#include "main/update/UpdateJournal.h"
#include "main/update/UpdateSwap.h"
#include "main/update/UpdateSweep.h"
#include "main/update/UpdateTrial.h"

void UpdateInstaller::didPrepare(const UpdatePrepare::Outcome& outcome)
{
    // Does nothing after a differential install that started no check job, which also ends here.
    job_.reset();
    if (cancelled_) {
        installing_ = false;
        return;
    }
    if (!outcome.error.empty()) {
        installing_ = false;
        closeProgress();
        fail(outcome.error);
        return;
    }
    // Kept in a member because the wait spans several timer calls; the count restarts so that each
    // staged update gets the full wait.
    waiting_ = outcome;
    waitedSeconds_ = 0;
    swapWhenFree();
}

void UpdateInstaller::swapWhenFree()
{
    // Drops the timer that led here; each round that still has to wait makes a new one.
    waitTimer_.reset();
    if (!waiting_ || cancelled_) return;
    // The version on trial accepting the next update: its own swap keeps the
    // old copy a while after "ready", and two swaps of one bundle would trade
    // each other's copies and journals.
    const std::string journal = UpdateJournal::pathFor(waiting_->currentApp);
    struct stat info{};
    // Rounds with a count of 0 to 179 wait a second each. At 180 the code goes on even if the
    // earlier swap still runs, and swapAndRelaunch() then refuses while that swap's journal
    // exists.
    if (::lstat(journal.c_str(), &info) == 0 && UpdateSweep::scriptRunning(journal) &&
        waitedSeconds_ < previousSwapWaitSeconds) {
        // Only the first round logs and changes the panel, not each second.
        if (waitedSeconds_ == 0) {
            Log::line("update: " + pendingRemote_ + " waits for the previous update to finish");
            showProgress("Waiting for the previous update to finish\u2026", false);
        }
        ++waitedSeconds_;
        const std::weak_ptr<UpdateInstaller> weak = weak_from_this();
        waitTimer_ = toolkit_.schedule(1, [weak] {
            if (const auto self = weak.lock()) self->swapWhenFree();
        });
        return;
    }
    // Copied before the reset, since the paths are still needed for the swap and for cleaning up
    // after a failure.
    const UpdatePrepare::Outcome outcome = *waiting_;
    waiting_.reset();
    installing_ = false;
    closeProgress();
    if (auto problem = swapAndRelaunch(services_.processes(),
                                       {outcome.newApp, outcome.currentApp, settings_.processId, pendingRemote_,
                                        settings_.version, settings_.saveFolder})) {
        // The parent of the new copy is its staging folder, so nothing staged stays behind.
        UpdatePrepare::removeTree(std::filesystem::path(outcome.newApp).parent_path().string());
        fail(*problem);
        return;
    }
    // Reached only once the swap process has started, as that process waits for this one to end.
    toolkit_.terminate();
}

// Gives up a staged update that is still waiting, and does nothing else when none is. The timer
// goes first so that no further round starts.
void UpdateInstaller::dropWaiting()
{
    waitTimer_.reset();
    if (!waiting_) return;
    UpdatePrepare::removeTree(std::filesystem::path(waiting_->newApp).parent_path().string());
    waiting_.reset();
    installing_ = false;
}

std::optional<std::string> UpdateInstaller::swapAndRelaunch(platform::Processes& processes, const Swap& swap)
{
    UpdateJournal journal;
    journal.version = swap.version;
    journal.oldVersion = swap.oldVersion;
    journal.currentApp = swap.currentApp;
    journal.stagedApp = swap.newApp;
    journal.saveFolder = swap.saveFolder;
    journal.shellPid = swap.processId;
    // New ids for each swap let UpdateJournal::holds() tell the two copies apart wherever the
    // exchange has put them.
    journal.oldCopy = TempName::uuid();
    journal.newCopy = TempName::uuid();
    // Taken while both folders are at their first places; 0 means that no folder is there.
    journal.oldIdentity = folderIdentity(swap.currentApp);
    journal.newIdentity = folderIdentity(swap.newApp);
    if (journal.oldIdentity == 0 || journal.newIdentity == 0) return "the new version's folder is gone";
    const std::string path = UpdateJournal::pathFor(swap.currentApp);
    struct stat info{};
    // lstat does not follow links, so even a dangling link at this path counts as a journal and
    // stops the swap.
    if (::lstat(path.c_str(), &info) == 0) return "the previous update isn't finished yet";
    if (auto problem = UpdateSwap::begin(journal, path)) return problem;
    const std::string executable = swap.currentApp + "/" + std::string(UpdateTrial::executableName);
    // With no process to carry out the swap, the journal is taken back, or it would announce an
    // update that nobody is running. The caller removes the staging folder.
    if (!processes.startDetached(executable, {std::string(UpdateTrial::finishSwitch), path})) {
        ::unlink(path.c_str());
        UpdateCopyId::remove(swap.currentApp);
        return "the swap could not be started";
    }
    return std::nullopt;
}
