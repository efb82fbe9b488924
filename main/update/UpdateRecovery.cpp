#include "main/update/UpdateRecovery.h"

#include <algorithm>
#include <iterator>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "main/common/Log.h"
#include "main/update/UpdateJournal.h"
#include "main/update/UpdatePrepare.h"
#include "main/update/UpdateRollback.h"
#include "main/update/UpdateSweep.h"
#include "main/update/UpdateSwap.h"

namespace UpdateRecovery {
namespace {
namespace fs = std::filesystem;

bool alive(long pid) { return pid > 0 && UpdateSweep::processAlive(pid); }

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir.get())) names.emplace_back(entry->d_name);
    return names;
}

// A file replaced whole is first written as ".<name>.XXXXXX" beside it.
bool isTemporaryOf(std::string_view entry, const std::string& name)
{
    return entry.size() == name.size() + 8 && entry.starts_with("." + name + ".");
}

} // namespace

void sweep(const std::string& bundle)
{
    const fs::path app(bundle);
    const std::string folder = app.parent_path().string();
    const std::string name = app.filename().string();
    const std::string marker = UpdateRollback::markerPath(bundle);
    const std::string journal = fs::path(UpdateJournal::pathFor(bundle)).filename().string();
    const std::string note = fs::path(UpdateRollback::notePath(bundle)).filename().string();
    for (const auto& entry : namesIn(folder)) {
        const auto owner = UpdatePrepare::stagingOwner(entry, name);
        if (owner && !alive(*owner)) UpdatePrepare::removeTree(folder + "/" + entry);
        struct stat info{};
        const std::string path = folder + "/" + entry;
        if ((isTemporaryOf(entry, journal) || isTemporaryOf(entry, note)) && ::lstat(path.c_str(), &info) == 0 &&
            S_ISREG(info.st_mode))
            ::unlink(path.c_str());
    }
    // The swap of an earlier release confirmed through the same marker and kept
    // its old copy and staging folder under fixed names while it ran. Looking
    // for its script reads every process: only done when one of them is there.
    const std::string legacy[] = {marker, UpdateRollback::pausePath(marker), bundle + ".old",
                                  folder + "/." + name + ".update"};
    struct stat info{};
    const bool any = std::any_of(std::begin(legacy), std::end(legacy),
                                 [&info](const std::string& path) { return ::lstat(path.c_str(), &info) == 0; });
    if (!any || UpdateSweep::anyScriptRunning()) return;
    for (const auto& path : legacy) UpdatePrepare::removeTree(path);
}

Outcome recover(const std::string& bundle)
{
    const std::string path = UpdateJournal::pathFor(bundle);
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) {
        sweep(bundle);
        return Outcome::nothing;
    }
    const auto journal = UpdateJournal::load(path);
    if (!journal || journal->currentApp != bundle) {
        // The exchange is one step, so the bundle's path holds a complete copy whatever the journal said.
        Log::line("update: an unreadable update journal was removed", true);
        ::unlink(path.c_str());
        sweep(bundle);
        return Outcome::nothing;
    }
    // A version on trial whose swap was killed may still run, from either copy.
    if (alive(journal->shellPid) || UpdateSweep::scriptRunning(path) || UpdateSweep::runsFrom(journal->currentApp) ||
        UpdateSweep::runsFrom(journal->stagingFolder()))
        return Outcome::leftAlone;

    const bool confirmed = journal->step == UpdateJournal::Step::ready ||
                           (journal->step == UpdateJournal::Step::trial &&
                            UpdateRollback::markerHasPid(UpdateRollback::markerPath(bundle)));
    if (confirmed && UpdateSwap::exchanged(*journal)) {
        // Reached "ready" and started again: it has proved itself.
        UpdateSwap::dropSaveCopies(*journal);
        UpdateSwap::clear(*journal, path);
        sweep(bundle);
        Log::line("update: " + journal->version + " is kept", true);
        return Outcome::committed;
    }
    const bool swapped = folderIdentity(bundle) != journal->oldIdentity;
    if (swapped) {
        if (auto problem = UpdateSwap::undo(*journal)) {
            Log::line("update: the interrupted update could not be undone: " + *problem, true);
            return Outcome::leftAlone;
        }
        // Stopped before it could be played: the saves as they were before it.
        if (journal->step != UpdateJournal::Step::staged) UpdateSwap::restoreSaves(*journal);
    }
    UpdateSwap::dropSaveCopies(*journal);
    UpdateSwap::clear(*journal, path);
    sweep(bundle);
    // Not a failed version: the update is offered again.
    Log::line("update: the update to " + journal->version + " was interrupted; " + journal->oldVersion +
                  (swapped ? " is back" : " stays"),
              true);
    return swapped ? Outcome::undone : Outcome::nothing;
}

} // namespace UpdateRecovery
