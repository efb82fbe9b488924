// What earlier updates left beside the bundle, recognised by more than its
// name: an entry is removed only when it is this user's and of the form the
// updater makes it in, so a player's own folder of the same name, or anything
// another user puts there, stays.
#include "main/update/UpdateRecovery.h"

#include <cstdint>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "main/save/AtomicFile.h"
#include "main/update/UpdateCopyId.h"
#include "main/update/UpdateJournal.h"
#include "main/update/UpdatePrepare.h"
#include "main/update/UpdateRollback.h"
#include "main/update/UpdateSweep.h"
#include "main/update/UpdateTrial.h"
#include "main/update/Versions.h"

namespace UpdateRecovery {
namespace {
namespace fs = std::filesystem;

// The swap of an earlier release moved the running copy aside and the new one
// in with two renames one right after the other; a player's copy made by hand
// has its own time.
constexpr long pairedSeconds = 5;

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir.get())) names.emplace_back(entry->d_name);
    return names;
}

std::optional<struct stat> ownEntry(const std::string& path)
{
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0 || info.st_uid != ::geteuid()) return std::nullopt;
    return info;
}

bool ownFile(const std::string& path, off_t maxBytes)
{
    const auto info = ownEntry(path);
    return info && S_ISREG(info->st_mode) && info->st_size <= maxBytes;
}

// A folder the updater made: this user's, a real folder, private.
bool ownPrivateFolder(const std::string& path)
{
    const auto info = ownEntry(path);
    return info && S_ISDIR(info->st_mode) && (info->st_mode & 07777) == 0700;
}

// A file replaced whole is first written as ".<name>.XXXXXX" beside it.
bool isTemporaryOf(std::string_view entry, const std::string& name)
{
    return entry.size() == name.size() + 8 && entry.starts_with("." + name + ".");
}

std::string versionIn(const std::string& app) { return AtomicFile::read(app + "/version", 256).value_or(""); }

// The copy an earlier release's swap moved aside to "<bundle>.old": a copy of
// this application from the same maker, of an older version than the bundle,
// moved aside at the moment the bundle was moved in. A player's own backup of
// the version that runs, or one made at any other time, is none of these.
bool isEarlierSwapsCopy(const std::string& bundle, const std::string& old)
{
    const auto folder = ownEntry(old);
    const auto current = ownEntry(bundle);
    if (!folder || !current || !S_ISDIR(folder->st_mode) || !S_ISDIR(current->st_mode)) return false;
    const std::string executable = old + "/" + std::string(UpdateTrial::executableName);
    if (!ownFile(executable, 1L << 30) || !ownFile(old + "/version", 256)) return false;
    const std::string key = UpdatePrepare::readKey(old);
    if (key.empty() || key != UpdatePrepare::readKey(bundle)) return false;
    if (!Versions::isNewer(versionIn(bundle), versionIn(old))) return false;
    const auto nanoseconds = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
    const std::int64_t moved = nanoseconds(folder->st_ctim), in = nanoseconds(current->st_ctim);
    return in >= moved && in - moved <= pairedSeconds * std::int64_t{1000000000};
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
        const std::string path = folder + "/" + entry;
        const auto owner = UpdatePrepare::stagingOwner(entry, name);
        if (owner && !UpdateSweep::processAlive(*owner) && ownPrivateFolder(path)) UpdatePrepare::removeTree(path);
        if ((isTemporaryOf(entry, journal) || isTemporaryOf(entry, note)) && ownFile(path, 1L << 20))
            ::unlink(path.c_str());
    }
    // No journal of this user's names the copy any more.
    UpdateCopyId::remove(bundle);

    // The swap of an earlier release confirmed through the same marker and kept
    // its old copy and staging folder under fixed names while it ran. Looking
    // for its script reads every process: only done when one of them is there.
    std::vector<std::string> left;
    for (const auto& file : {marker, UpdateRollback::pausePath(marker)})
        if (ownFile(file, 32)) left.push_back(file);
    const std::string staging = folder + "/." + name + ".update";
    if (ownPrivateFolder(staging)) left.push_back(staging);
    if (isEarlierSwapsCopy(bundle, bundle + ".old")) left.push_back(bundle + ".old");
    if (left.empty() || UpdateSweep::anyScriptRunning()) return;
    for (const auto& path : left) UpdatePrepare::removeTree(path);
}

} // namespace UpdateRecovery
