#include "main/update/UpdateSwap.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "main/save/AtomicFile.h"
#include "main/common/FileDescriptor.h"
#include "main/common/SystemError.h"
#include "main/update/UpdateCopyId.h"
#include "main/update/UpdatePrepare.h"
#include "main/update/UpdateRollback.h"

namespace UpdateSwap {
namespace {
namespace fs = std::filesystem;

constexpr const char* saveFiles[] = {"save.json", "save.json.bak"};
// Larger than any save the shell writes: such a copy always goes back.
constexpr std::size_t maxSaveBytes = 16 * 1024 * 1024;

std::string parentOf(const std::string& path) { return fs::path(path).parent_path().string(); }

void flushFolder(const std::string& path)
{
    const FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
}

std::string failure(int error, const std::string& what) { return SystemError::fromErrno(error, what).description; }

// While the bundle's path may be empty for a moment: a shutdown's SIGTERM
// waits until a copy is back there. A SIGKILL or a power cut still can
// land there, which the desktop entry's start takes care of.
class QuietSignals {
public:
    QuietSignals()
    {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&set, signal);
        ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    QuietSignals(const QuietSignals&) = delete;
    QuietSignals& operator=(const QuietSignals&) = delete;
    ~QuietSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_{};
};

std::optional<std::string> move(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) == 0) return std::nullopt;
    return failure(errno, "Could not move \u201c" + from + "\u201d to \u201c" + to + "\u201d");
}

// Trades `a` and `b`. Where the file system has no such step, three renames:
// `b` aside, `a` to `b`, the copy aside to `a`. Between the first two the
// path `b` is empty; the journal and the copies' ids tell a start which copy
// is where.
std::optional<std::string> trade(const std::string& a, const std::string& b, const std::string& aside)
{
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return std::nullopt;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        return failure(error, "Could not exchange \u201c" + a + "\u201d and \u201c" + b + "\u201d");
    const QuietSignals quiet;
    if (auto problem = move(b, aside)) return problem;
    if (auto problem = move(a, b)) {
        ::rename(aside.c_str(), b.c_str());
        return problem;
    }
    // Both copies complete, the right one in place: the rest is tidying.
    ::rename(aside.c_str(), a.c_str());
    return std::nullopt;
}

void flushBoth(const UpdateJournal& journal)
{
    flushFolder(parentOf(journal.currentApp));
    flushFolder(journal.stagingFolder());
}

// The update's own staging folder, never anything put in its place.
bool ownStagingFolder(const UpdateJournal& journal)
{
    struct stat info{};
    return ::lstat(journal.stagingFolder().c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

} // namespace

std::optional<std::string> begin(const UpdateJournal& journal, const std::string& journalPath)
{
    auto error = UpdateCopyId::write(journal.currentApp, journal.oldCopy);
    if (!error) error = UpdateCopyId::write(journal.stagedApp, journal.newCopy);
    if (!error) error = journal.create(journalPath);
    if (error) {
        UpdateCopyId::remove(journal.currentApp);
        return error->description;
    }
    return std::nullopt;
}

std::optional<std::string> exchange(const UpdateJournal& journal)
{
    {
        const FileDescriptor staged(::open(journal.stagedApp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!staged) return failure(errno, "Could not open \u201c" + journal.stagedApp + "\u201d");
        // Every file of the new copy on disk before the bundle's path points at it.
        if (::syncfs(staged.get()) != 0) return failure(errno, "Could not flush \u201c" + journal.stagedApp + "\u201d");
    }
    if (auto problem = trade(journal.stagedApp, journal.currentApp, journal.asidePath())) return problem;
    flushBoth(journal);
    return std::nullopt;
}

bool exchanged(const UpdateJournal& journal) { return journal.holds(journal.currentApp) == UpdateJournal::Copy::fresh; }

std::optional<std::string> undo(const UpdateJournal& journal)
{
    using Copy = UpdateJournal::Copy;
    const std::string aside = journal.asidePath();
    const Copy atBundle = journal.holds(journal.currentApp);
    const Copy atStaged = journal.holds(journal.stagedApp);
    const Copy atAside = journal.holds(aside);
    const std::string missing = "the previous version is not in \u201c" + journal.stagingFolder() + "\u201d";
    switch (atBundle) {
    case Copy::old: return std::nullopt;
    case Copy::neither: return "\u201c" + journal.currentApp + "\u201d holds neither version";
    case Copy::none: {
        // Stopped inside the three renames.
        const std::string* old = atAside == Copy::old ? &aside : atStaged == Copy::old ? &journal.stagedApp : nullptr;
        if (!old) return missing;
        if (auto problem = move(*old, journal.currentApp)) return problem;
        break;
    }
    case Copy::fresh:
        if (atStaged == Copy::old) {
            if (auto problem = trade(journal.stagedApp, journal.currentApp, aside)) return problem;
        } else if (atAside == Copy::old) {
            // Stopped after the second of the three renames: the staged path is free.
            const QuietSignals quiet;
            if (auto problem = move(journal.currentApp, journal.stagedApp)) return problem;
            if (auto problem = move(aside, journal.currentApp)) return problem;
        } else {
            return missing;
        }
        break;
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
    if (ownStagingFolder(journal) && folderIdentity(journal.stagingFolder()) != folderIdentity(journal.currentApp))
        UpdatePrepare::removeTree(journal.stagingFolder());
    const std::string marker = UpdateRollback::markerPath(journal.currentApp);
    ::unlink(marker.c_str());
    ::unlink(UpdateRollback::pausePath(marker).c_str());
    // A later install waits for this journal to go before it writes its own;
    // should one be there all the same, it is that swap's to remove.
    if (journal.isAt(journalPath)) ::unlink(journalPath.c_str());
    flushFolder(parentOf(journal.currentApp));
    // Whichever copy stays, it is again a release as it was published.
    UpdateCopyId::remove(journal.currentApp);
}

} // namespace UpdateSwap
