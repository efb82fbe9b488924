#include "main/update/UpdateSwap.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "main/save/AtomicFile.h"
#include "main/common/FileDescriptor.h"
#include "main/common/SystemError.h"
#include "main/update/UpdatePrepare.h"
#include "main/update/UpdateRollback.h"

namespace UpdateSwap {
namespace {
namespace fs = std::filesystem;

constexpr const char* saveFiles[] = {"save.json", "save.json.bak"};
// Larger than any save the shell writes: such a copy always goes back.
constexpr std::size_t maxSaveBytes = 16 * 1024 * 1024;

std::string parentOf(const std::string& path) { return fs::path(path).parent_path().string(); }

// Where the fallback keeps the old copy for a moment when the file system cannot trade places.
std::string asidePath(const UpdateJournal& journal) { return journal.stagingFolder() + "/previous"; }

void flushFolder(const std::string& path)
{
    const FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
}

std::string failure(int error, const std::string& what) { return SystemError::fromErrno(error, what).description; }

// Trades `a` and `b`; where the file system has no such step, three renames
// that leave the old copy at `aside` while the bundle's path is empty.
std::optional<std::string> trade(const std::string& a, const std::string& b, const std::string& aside)
{
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return std::nullopt;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        return failure(error, "Could not exchange “" + a + "” and “" + b + "”");
    if (::rename(b.c_str(), aside.c_str()) != 0)
        return failure(errno, "Could not move “" + b + "” to “" + aside + "”");
    if (::rename(a.c_str(), b.c_str()) != 0) {
        const int moveError = errno;
        ::rename(aside.c_str(), b.c_str());
        return failure(moveError, "Could not move “" + a + "” to “" + b + "”");
    }
    ::rename(aside.c_str(), a.c_str());
    return std::nullopt;
}

void flushBoth(const UpdateJournal& journal)
{
    flushFolder(parentOf(journal.currentApp));
    flushFolder(journal.stagingFolder());
}

} // namespace

std::optional<std::string> exchange(const UpdateJournal& journal)
{
    {
        const FileDescriptor staged(::open(journal.stagedApp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!staged) return failure(errno, "Could not open “" + journal.stagedApp + "”");
        // Every file of the new copy on disk before the bundle's path points at it.
        if (::syncfs(staged.get()) != 0) return failure(errno, "Could not flush “" + journal.stagedApp + "”");
    }
    if (auto problem = trade(journal.stagedApp, journal.currentApp, asidePath(journal))) return problem;
    flushBoth(journal);
    return std::nullopt;
}

bool exchanged(const UpdateJournal& journal)
{
    return journal.newIdentity != 0 && folderIdentity(journal.currentApp) == journal.newIdentity;
}

std::optional<std::string> undo(const UpdateJournal& journal)
{
    const std::string aside = asidePath(journal);
    const std::uint64_t atBundle = folderIdentity(journal.currentApp);
    if (atBundle == 0) {
        // Stopped inside the fallback: the old copy waits aside or still at the staged path.
        const std::string old = folderIdentity(aside) == journal.oldIdentity ? aside : journal.stagedApp;
        if (::rename(old.c_str(), journal.currentApp.c_str()) != 0)
            return failure(errno, "Could not move “" + old + "” back to “" + journal.currentApp + "”");
    } else if (atBundle == journal.newIdentity) {
        const std::string old = folderIdentity(journal.stagedApp) == journal.oldIdentity ? journal.stagedApp : aside;
        if (old == aside) {
            // Stopped after the fallback's second move: the staged path is free.
            if (::rename(journal.currentApp.c_str(), journal.stagedApp.c_str()) != 0 ||
                ::rename(aside.c_str(), journal.currentApp.c_str()) != 0)
                return failure(errno, "Could not put back “" + journal.currentApp + "”");
        } else if (auto problem = trade(old, journal.currentApp, aside)) {
            return problem;
        }
    }
    flushBoth(journal);
    return std::nullopt;
}

std::string saveCopyName(const std::string& file, const std::string& version) { return file + ".from-" + version; }

void copySaves(const UpdateJournal& journal)
{
    if (journal.saveFolder.empty()) return;
    for (const char* name : saveFiles) {
        const std::string file = journal.saveFolder + "/" + name;
        const std::string copy = saveCopyName(file, journal.oldVersion);
        struct stat info{};
        if (::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && !AtomicFile::copy(file, copy))
            ::chmod(copy.c_str(), info.st_mode & 07777);
        else
            ::unlink(copy.c_str());
    }
}

void restoreSaves(const UpdateJournal& journal)
{
    if (journal.saveFolder.empty()) return;
    for (const char* name : saveFiles) {
        const std::string file = journal.saveFolder + "/" + name;
        const std::string copy = saveCopyName(file, journal.oldVersion);
        struct stat info{};
        if (::lstat(copy.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        // Unchanged: the file stays as it is, its dates included.
        const auto kept = AtomicFile::read(copy, maxSaveBytes);
        if (kept && kept == AtomicFile::read(file, maxSaveBytes)) ::unlink(copy.c_str());
        else ::rename(copy.c_str(), file.c_str());
    }
    flushFolder(journal.saveFolder);
}

void dropSaveCopies(const UpdateJournal& journal)
{
    if (journal.saveFolder.empty()) return;
    for (const char* name : saveFiles)
        ::unlink(saveCopyName(journal.saveFolder + "/" + name, journal.oldVersion).c_str());
}

void clear(const UpdateJournal& journal, const std::string& journalPath)
{
    // Never the bundle itself, whatever the journal names.
    if (folderIdentity(journal.stagingFolder()) != folderIdentity(journal.currentApp))
        UpdatePrepare::removeTree(journal.stagingFolder());
    const std::string marker = UpdateRollback::markerPath(journal.currentApp);
    ::unlink(marker.c_str());
    ::unlink(UpdateRollback::pausePath(marker).c_str());
    ::unlink(journalPath.c_str());
    flushFolder(parentOf(journal.currentApp));
}

} // namespace UpdateSwap
