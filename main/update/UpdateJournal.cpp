/*
 * Keeps the record of a swap on disk and decides whether a record found there may be believed.
 * create() puts a new journal in place without replacing another, and store() rewrites it as the
 * step moves on. Reading goes through find(), which checks the file's kind, owner and mode before
 * parse() checks its contents. problemWith() then tests the paths a journal names, and holds()
 * tells which copy is at a path, by the ids when the journal has them and by device and inode
 * otherwise.
 */
#include "main/update/UpdateJournal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "main/common/FileDescriptor.h"
#include "main/common/FileRead.h"
#include "main/common/Json.h"
#include "main/save/AtomicFile.h"
#include "main/update/UpdateCopyId.h"
#include "main/update/UpdatePrepare.h"

namespace {
namespace fs = std::filesystem;

constexpr std::size_t maxJournalBytes = 64 * 1024;

// These names are the file format: parse() finds the step by the same words, so changing one makes
// journals already on disk unreadable.
const char* stepName(UpdateJournal::Step step)
{
    switch (step) {
    case UpdateJournal::Step::staged: return "staged";
    case UpdateJournal::Step::trial: return "trial";
    case UpdateJournal::Step::ready: return "ready";
    }
    return "staged";
}

std::optional<UpdateJournal::Step> stepNamed(const std::string& name)
{
    for (const auto step : {UpdateJournal::Step::staged, UpdateJournal::Step::trial, UpdateJournal::Step::ready})
        if (name == stepName(step)) return step;
    return std::nullopt;
}

// Null when the key is missing or holds another type. The pointer leads into `object` and is good
// only while that lives.
const std::string* string(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.find(key);
    return value && value->isString() ? &value->asString() : nullptr;
}

std::optional<std::int64_t> integer(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.find(key);
    if (!value || !value->isInteger()) return std::nullopt;
    return value->asInteger();
}

// Works on the text alone: "/apps/Demo.app" gives "/apps" and "Demo.app". With a trailing slash
// the name would be empty and the parent the bundle itself, so paths are expected without one.
std::string parentOf(const std::string& path) { return fs::path(path).parent_path().string(); }
std::string nameOf(const std::string& path) { return fs::path(path).filename().string(); }

// The inode half of an earlier release's identity: what a remount keeps.
constexpr std::uint64_t inodeBits = (std::uint64_t{1} << 40) - 1;

} // namespace

// For "/apps/Demo.app" this is "/apps/.Demo.app.journal": beside the bundle, so the exchange of
// the copies does not move it.
std::string UpdateJournal::pathFor(const std::string& bundle)
{
    const fs::path app(bundle);
    return (app.parent_path() / ("." + app.filename().string() + ".journal")).string();
}

std::string UpdateJournal::stagingFolder() const { return parentOf(stagedApp); }

std::string UpdateJournal::asidePath() const { return stagingFolder() + "/previous"; }

UpdateJournal::Copy UpdateJournal::holds(const std::string& path) const
{
    struct stat info{};
    // Only a path that surely doesn't exist is none; one that can't be examined must not pass for
    // free.
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? Copy::none : Copy::neither;
    if (!S_ISDIR(info.st_mode)) return Copy::neither;
    // With ids in the journal they alone decide. A folder without an id is neither copy, even if
    // its inode would match.
    if (!oldCopy.empty() && !newCopy.empty()) {
        const std::string id = UpdateCopyId::read(path);
        return id.empty() ? Copy::neither : id == oldCopy ? Copy::old : id == newCopy ? Copy::fresh : Copy::neither;
    }
    const std::uint64_t identity = folderIdentity(path);
    // The full identity is tried before the inode half, so an exact match wins.
    if (identity == oldIdentity) return Copy::old;
    if (identity == newIdentity) return Copy::fresh;
    // Both copies are on the one file system, where inode numbers are unique:
    // a device number changed by a remount leaves them telling the copies apart.
    if ((identity & inodeBits) == (oldIdentity & inodeBits)) return Copy::old;
    if ((identity & inodeBits) == (newIdentity & inodeBits)) return Copy::fresh;
    return Copy::neither;
}

// Compares paths as text, then examines the staging folder on disk. The returned text completes a
// message about the journal.
std::optional<std::string> UpdateJournal::problemWith(const std::string& bundle) const
{
    if (currentApp != bundle) return "it is the journal of " + currentApp;
    const std::string staging = stagingFolder();
    const std::string app = nameOf(stagedApp);
    // The staging folder must share the bundle's parent and carry a name made for this bundle. The
    // length test refuses a copy called just ".app".
    if (parentOf(staging) != parentOf(bundle) || !UpdatePrepare::stagingOwner(nameOf(staging), nameOf(bundle)) ||
        app.size() <= 4 || !app.ends_with(".app"))
        return "it names " + stagedApp + ", which is not in an update folder beside the application";
    struct stat info{};
    if (::lstat(staging.c_str(), &info) != 0) {
        // Gone already: a swap that cleared it and was stopped before its journal went.
        if (errno == ENOENT) return std::nullopt;
        return "its update folder " + staging + " cannot be read";
    }
    // A link fails the folder test because lstat doesn't follow it. The mask includes the special
    // bits, so mode 02700 is refused as well as 0755.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0700)
        return "its update folder " + staging + " is not one this user made for an update";
    // The old version names the save copies.
    if (oldVersion.empty() || oldVersion.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return "its version \u201c" + oldVersion + "\u201d cannot name a file";
    // An empty save folder is accepted; a relative one would depend on the working directory of
    // whichever process reads the journal.
    if (!saveFolder.empty() && !saveFolder.starts_with('/')) return "its save folder is not a full path";
    return std::nullopt;
}

std::string UpdateJournal::text() const
{
    // Identities as text: JSON numbers are not meant for 64 unsigned bits.
    const JsonValue value(JsonValue::Object{
        {"step", stepName(step)},
        {"version", version},
        {"oldVersion", oldVersion},
        {"currentApp", currentApp},
        {"stagedApp", stagedApp},
        {"saveFolder", saveFolder},
        {"shellPid", static_cast<std::int64_t>(shellPid)},
        {"oldCopy", oldCopy},
        {"newCopy", newCopy},
        {"oldIdentity", std::to_string(oldIdentity)},
        {"newIdentity", std::to_string(newIdentity)},
    });
    // If writing the JSON fails, the "{}" has none of the required fields and parse() rejects it.
    return Json::write(value).value_or("{}") + "\n";
}

// All or nothing: one missing field, or one of the wrong type, gives no journal, so callers never
// see a half-filled one. Only the two copy ids may be absent.
std::optional<UpdateJournal> UpdateJournal::parse(const std::string& text)
{
    const auto value = Json::parse(text);
    if (!value || !value->isObject()) return std::nullopt;
    const auto* step = string(*value, "step");
    const auto* version = string(*value, "version");
    const auto* oldVersion = string(*value, "oldVersion");
    const auto* current = string(*value, "currentApp");
    const auto* staged = string(*value, "stagedApp");
    const auto* saves = string(*value, "saveFolder");
    const auto* oldIdentity = string(*value, "oldIdentity");
    const auto* newIdentity = string(*value, "newIdentity");
    const auto pid = integer(*value, "shellPid");
    if (!step || !version || !oldVersion || !current || !staged || !saves || !oldIdentity || !newIdentity || !pid)
        return std::nullopt;
    const auto named = stepNamed(*step);
    if (!named || current->empty() || staged->empty()) return std::nullopt;
    UpdateJournal journal;
    journal.step = *named;
    journal.version = *version;
    journal.oldVersion = *oldVersion;
    journal.currentApp = *current;
    journal.stagedApp = *staged;
    journal.saveFolder = *saves;
    journal.shellPid = static_cast<long>(*pid);
    // Missing in an earlier release's journal: the identities then tell the copies apart.
    if (const auto* id = string(*value, "oldCopy")) journal.oldCopy = *id;
    if (const auto* id = string(*value, "newCopy")) journal.newCopy = *id;
    // Ids come as a pair and must differ. With equal ids holds() would call the new version the
    // old copy.
    if (journal.oldCopy.empty() != journal.newCopy.empty() ||
        (!journal.oldCopy.empty() && journal.oldCopy == journal.newCopy))
        return std::nullopt;
    // std::stoull throws on text that doesn't start with a number and on one too large for 64
    // bits, such as "18446744073709551616".
    try {
        journal.oldIdentity = std::stoull(*oldIdentity);
        journal.newIdentity = std::stoull(*newIdentity);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return journal;
}

std::optional<SystemError> UpdateJournal::create(const std::string& path) const
{
    const std::string quoted = "\u201c" + path + "\u201d";
    // Written beside it first: a start never reads half a journal, and
    // removes one left by a kill part way as the temporary file it is.
    std::string temporary = parentOf(path) + "/." + nameOf(path) + ".XXXXXX";
    // mkostemp writes the chosen name over the X's in `temporary`, which the calls below rely on.
    // It creates the file with mode 0600, which passes the permission test in find().
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file) return SystemError::fromErrno(errno, "Could not create a temporary file for " + quoted);
    const std::string bytes = text();
    std::size_t done = 0;
    int error = 0;
    // write may take only part: if 100 of 300 bytes went, the next round starts at byte 100. An
    // interrupted call is repeated, and a count of 0 becomes EIO, or the loop might never end.
    while (error == 0 && done < bytes.size()) {
        const ssize_t count = ::write(file.get(), bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) error = count < 0 ? errno : EIO;
        else done += static_cast<std::size_t>(count);
    }
    // The contents must be on disk before the file gets its final name, or a power loss could
    // leave that name on an incomplete journal.
    if (error == 0 && ::fsync(file.get()) != 0) error = errno;
    file = FileDescriptor(-1);
    if (error != 0) {
        ::unlink(temporary.c_str());
        return SystemError::fromErrno(error, "Could not write " + quoted);
    }
    // In place whole, and never over the journal of another swap.
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        // Saved at once, as later calls may change errno.
        error = errno;
        if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
            // No such rename here (some network file systems): a link is made only where nothing is.
            error = ::link(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
            if (error == EPERM || error == ENOTSUP) {
                // Nor links (FAT): only this user's own installs could race here.
                struct stat info{};
                if (::lstat(path.c_str(), &info) == 0) error = EEXIST;
                else error = ::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
            }
        }
    }
    ::unlink(temporary.c_str());
    if (error != 0) return SystemError::fromErrno(error, "Could not create " + quoted);
    // Flushing the folder puts the new name itself on disk. A failure here is not reported, since
    // the journal is already in place.
    const FileDescriptor folder(::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
    return std::nullopt;
}

// Unlike create(), this replaces what is at `path`, so it is for the swap that already owns the
// journal there.
std::optional<SystemError> UpdateJournal::store(const std::string& path) const
{
    return AtomicFile::replace(path, text());
}

FoundJournal UpdateJournal::find(const std::string& path)
{
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a named pipe put at this path
    // from blocking the start.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        if (errno == ENOENT) return {};
        struct stat info{};
        // A link, above all, is never followed: whoever planted it, it is none of this user's journals.
        if (::lstat(path.c_str(), &info) != 0) return {};
        // A regular file of this user's that won't open is unreadable; a link or another user's
        // file is foreign.
        const bool own = S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
        return {own ? FoundJournal::unreadable : FoundJournal::foreign, {}};
    }
    struct stat info{};
    // Asks the open descriptor, not the path, so the checks and the read concern the same file
    // even if the path is replaced meanwhile.
    if (::fstat(file.get(), &info) != 0) return {FoundJournal::unreadable, {}};
    // Mode 0644 passes; 0664 is foreign, because someone else in the group could have written the
    // contents.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return {FoundJournal::foreign, {}};
    auto read = FileRead::whole(file.get(), maxJournalBytes, path);
    const auto* text = std::get_if<std::string>(&read);
    if (!text) return {FoundJournal::unreadable, {}};
    auto journal = parse(*text);
    if (!journal) return {FoundJournal::unreadable, {}};
    return {FoundJournal::own, std::move(journal)};
}

// Foreign, unreadable and missing files all give none here; callers that must tell them apart use
// find().
std::optional<UpdateJournal> UpdateJournal::load(const std::string& path) { return find(path).journal; }

// Compares the two paths and not the step, so it stays true after store() has moved the same swap
// on.
bool UpdateJournal::isAt(const std::string& path) const
{
    const auto there = load(path);
    return there && there->stagedApp == stagedApp && there->currentApp == currentApp;
}

// Device 2 and inode 7 give (2 << 40) ^ 7, whose low 40 bits are 7 again; holds() compares that
// part when the device number has changed. A link to a folder gives 0, as lstat doesn't follow it.
std::uint64_t folderIdentity(const std::string& path)
{
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
    // Both halves matter: the staging folder is beside the bundle, but a bundle may be a mount point.
    return (static_cast<std::uint64_t>(info.st_dev) << 40) ^ static_cast<std::uint64_t>(info.st_ino);
}
