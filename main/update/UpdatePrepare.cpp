/*
 * Takes a downloaded archive through size and checksum checks, unpacking, signature verification
 * and a copy into a hidden folder beside the current application. job() runs the whole sequence:
 * it calls prepare(), which unpacks and hands over to stage(), and turns the result into the
 * copy's path or an error text. JobControl is the state shared with the thread that may stop the
 * job; begin() precedes the job's file work and end() follows it, so abandon() can wait until the
 * files are let go. Folder names carry the process id, which stagingOwner() reads back.
 */
#include "main/update/UpdatePrepare.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "main/update/Shell.h"
#include "main/common/FileRead.h"
#include "main/common/SystemError.h"
#include "main/common/TempName.h"
#include "main/update/UpdateLimits.h"
#include "main/update/UpdateManifest.h"
#include "main/update/Versions.h"

namespace UpdatePrepare {
namespace fs = std::filesystem;
namespace {

std::string trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // For "  ab\n" the first is 2 and the last 3, so two characters are taken from 2.
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

// Top-level names ending in ".app" that are not symbolic links, in code-point order.
std::vector<std::string> applications(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that can't be opened gives an empty list, which stage() reports as an update
    // without an app.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".app") && !entry.is_symlink(ec)) names.push_back(name);
    }
    // Directory order is arbitrary; sorting makes stage() pick the same application each time when
    // there are several.
    std::sort(names.begin(), names.end());
    return names;
}

UpdateError stopped() { return UpdateError{"Stopped"}; }

// The bytes of the regular files under `folder`, as a copy would write them.
std::int64_t treeBytes(const std::string& folder)
{
    std::int64_t total = 0;
    std::error_code ec;
    // is_regular_file() follows links, so links are excluded separately: the copy keeps them as
    // links and doesn't write their targets' bytes.
    for (fs::recursive_directory_iterator walk(folder, ec), end; !ec && walk != end; walk.increment(ec))
        if (walk->is_regular_file(ec) && !walk->is_symlink(ec)) total += static_cast<std::int64_t>(walk->file_size(ec));
    return total;
}

bool stopRequested(const Tools& tools) { return tools.control && tools.control->stopped(); }

const std::atomic<bool>* stopFlag(const Tools& tools) { return tools.control ? &tools.control->stopFlag() : nullptr; }

std::variant<std::string, UpdateError> stage(Tools& tools, const std::string& unpacked, const std::string& currentApp,
                                             const std::string& staging)
{
    const auto found = applications(unpacked);
    if (found.empty()) return UpdateError{"the update contains no app"};
    const std::string& app = found.front();
    const UpdateError unsigned_{"the update's signature isn't valid, so it wasn't installed"};
    // The key comes from the application already installed, never from the update, which could
    // otherwise vouch for itself.
    const std::string key = readKey(currentApp);

    // Nothing unverified is ever written beside the application.
    if (UpdateManifest::verify(unpacked + "/" + app, key, stopFlag(tools))) return unsigned_;
    if (stopRequested(tools)) return stopped();

    // Measured where the copy will go, which may be another file system than the temporary folder.
    if (auto problem = UpdateLimits::checkRoom(fs::path(currentApp).parent_path().string(),
                                               treeBytes(unpacked + "/" + app)))
        return UpdateError{*problem};
    // makeOwnFolder() fails on anything that already exists, so a leftover has to go first.
    removeTree(staging);
    if (auto problem = makeOwnFolder(staging)) return *problem;

    const std::string newApp = staging + "/" + app;
    // -a keeps modes and symbolic links as they are; the second verification compares both and
    // would refuse a plain copy that changed them.
    const auto copy = Shell::run(tools.processes, "/bin/cp", {"-a", unpacked + "/" + app, newApp});
    if (copy.status != 0) {
        removeTree(staging);
        // The disk can still fill up during the copy, after the check above. This is recognised by
        // the wording of cp's message; any other text gives the general error below.
        if (copy.output.find("No space left on device") != std::string::npos ||
            copy.output.find("Disk quota exceeded") != std::string::npos)
            return UpdateError{std::string(UpdateLimits::noSpaceText)};
        return UpdateError{"the new version couldn't be copied (" + trimmed(copy.output) + ")"};
    }
    // Linux marks no downloads with a quarantine attribute: nothing to remove.
    // The copy is what will run, so it is checked again.
    if (UpdateManifest::verify(newApp, key, stopFlag(tools)) || stopRequested(tools)) {
        removeTree(staging);
        // A raised flag also makes verify() report a difference, so the flag is asked again to
        // tell a stop from a bad signature.
        return stopRequested(tools) ? stopped() : unsigned_;
    }
    return newApp;
}

} // namespace

std::string readKey(const std::string& currentApp)
{
    // A minisign public key is two short lines.
    constexpr std::size_t maxKeyBytes = 64 * 1024;
    return FileRead::ifReadable(currentApp + "/" + std::string(UpdateManifest::publicKeyName), maxKeyBytes)
        .value_or(std::string());
}

// A link planted at the path would send the copy elsewhere.
std::optional<UpdateError> makeOwnFolder(const std::string& path)
{
    // mkdir() fails on whatever is already at the path, a dangling link included, so success means
    // the folder was made by this call.
    if (::mkdir(path.c_str(), 0700) != 0)
        return UpdateError{SystemError::fromErrno(errno, "Could not create “" + path + "”").description};
    struct stat info{};
    // EEXIST is given by hand, since a wrong type or owner leaves no errno to report.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return UpdateError{SystemError::fromErrno(EEXIST, "Could not create “" + path + "”").description};
    return std::nullopt;
}

bool JobControl::begin()
{
    const std::lock_guard lock(mutex_);
    // Tested under the mutex that abandon() holds while raising the flag. So either abandon() sees
    // a running job and waits, or the job sees the flag and never starts.
    if (stop_) return false;
    running_ = true;
    return true;
}

void JobControl::end()
{
    {
        // Set under the mutex, so a thread in abandon() can't miss the change between testing
        // finished_ and going to sleep.
        const std::lock_guard lock(mutex_);
        running_ = false;
        finished_ = true;
    }
    ended_.notify_all();
}

bool JobControl::abandon(double seconds)
{
    std::unique_lock lock(mutex_);
    // Never lowered again: after this a begin() on the same object is refused.
    stop_ = true;
    if (!running_) return true;
    // The condition is tested before sleeping and after each wake-up, so a job that has already
    // ended returns at once. False means the time ran out and the job may still be using its
    // files.
    return ended_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return finished_; });
}

// Only makes up names; nothing is created on disk yet. Each name gets its own UUID, so two
// installs of one process don't collide.
Paths Paths::fresh(const std::string& temporaryFolder, const std::string& currentApp)
{
    const std::string pid = std::to_string(::getpid());
    return Paths{temporaryFolder + "/zdupdate-" + pid + "-" + TempName::uuid() + ".dmg",
                 temporaryFolder + "/zdupdate-mnt-" + pid + "-" + TempName::uuid(), currentApp,
                 stagingFolder(currentApp, ::getpid(), TempName::uuid())};
}

// Paths that don't exist are passed over, so this can be called at whichever step the install
// stopped, and more than once.
void removeAll(const Paths& paths)
{
    std::error_code ec;
    fs::remove(paths.image, ec);
    removeTree(paths.unpacked);
    removeTree(paths.staging);
}

std::string stagingFolder(const std::string& currentApp, long pid, const std::string& id)
{
    const fs::path app(currentApp);
    // "/apps/Demo.app" with process 42 gives "/apps/.Demo.app.update-42-" followed by the id.
    // `currentApp` must not end in a slash, or its file name would be empty. stagingOwner() parses
    // this form, so change both together.
    return (app.parent_path() / ("." + app.filename().string() + ".update-" + std::to_string(pid) + "-" + id))
        .string();
}

namespace {

// The canonical upper-case form TempName::uuid() writes.
bool isUuid(std::string_view text)
{
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

} // namespace

std::optional<long> stagingOwner(std::string_view name, std::string_view appName)
{
    const std::string prefix = "." + std::string(appName) + ".update-";
    if (!name.starts_with(prefix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    long pid = 0;
    std::size_t i = 0;
    // Ten digits at most keep the sum within a 64-bit long. An eleventh digit is left standing
    // where the dash must be, and the name is refused.
    for (; i < name.size() && i < 10 && name[i] >= '0' && name[i] <= '9'; ++i) pid = pid * 10 + (name[i] - '0');
    // The rest must be exactly a UUID, so a name that merely begins like a staging folder has no
    // owner.
    if (i == 0 || pid <= 0 || i >= name.size() || name[i] != '-' || !isUuid(name.substr(i + 1))) return std::nullopt;
    return pid;
}

// Two passes over a folder: the first opens up each inner folder's mode before increment()
// descends into it, the second deletes.
void removeTree(const std::string& path)
{
    std::error_code ec;
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) return;
    if (!S_ISDIR(info.st_mode)) {
        fs::remove(path, ec); // a link goes, its target stays
        return;
    }
    // Folders unpacked read-only would keep their content from being removed.
    for (fs::recursive_directory_iterator walk(path, ec), end; !ec && walk != end; walk.increment(ec))
        if (walk->is_directory(ec) && !walk->is_symlink(ec)) ::chmod(walk->path().c_str(), 0700);
    ::chmod(path.c_str(), 0700);
    fs::remove_all(path, ec);
}

std::variant<std::string, UpdateError> prepare(Tools& tools, const Paths& paths)
{
    const std::string& mount = paths.unpacked;
    if (::mkdir(mount.c_str(), 0700) != 0)
        return UpdateError{SystemError::fromErrno(errno, "Could not create “" + mount + "”").description};

    struct stat archive{};
    // An archive whose size can't be read counts as 0 bytes, which still allows the 16 MiB floor
    // if the disk has room.
    const std::int64_t archiveSize = ::stat(paths.image.c_str(), &archive) == 0 ? archive.st_size : 0;
    const platform::ExtractLimits limits{
        UpdateLimits::unpacked(archiveSize, UpdateLimits::freeSpace(tools.temporaryFolder)), stopFlag(tools)};
    if (const auto problem = tools.archives.extract(paths.image, mount, limits)) {
        // A failed extraction may have written part of the content, so the folder goes before the
        // error is chosen.
        removeTree(mount);
        // A stop can surface as an extraction error, so the flag decides which message is given.
        if (stopRequested(tools)) return stopped();
        return UpdateError{"the disk image couldn't be opened (" + trimmed(*problem) + ")"};
    }
    auto result = stage(tools, mount, paths.currentApp, paths.staging);
    removeTree(mount);
    return result;
}

Outcome job(Tools& tools, const UpdateFeed& feed, const Paths& paths)
{
    const std::string& image = paths.image;
    // A refused start returns without end() and without touching a file; removing them is left to
    // whoever abandoned the job.
    if (tools.control && !tools.control->begin()) return Outcome{stopped().description, {}, paths.currentApp};
    // Wrapped in a lambda so that each early return still passes through the clean-up and end()
    // below.
    const auto check = [&]() -> std::variant<std::string, UpdateError> {
        struct stat info{};
        // A missing download counts as 0 bytes and is reported as incomplete when the feed gives a
        // size.
        const std::int64_t actual = ::stat(image.c_str(), &info) == 0 ? info.st_size : 0;
        if (feed.size > 0 && feed.size != actual)
            return UpdateError{"the download is incomplete (" + std::to_string(actual) + " of " +
                               std::to_string(feed.size) + " bytes)"};
        // Without a published checksum this step is skipped; the signature check in stage()
        // applies either way.
        if (!feed.sha256.empty()) {
            auto digest = Versions::sha256Of(image);
            if (auto* error = std::get_if<SystemError>(&digest)) return UpdateError{error->description};
            if (std::get<std::string>(digest) != feed.sha256)
                return UpdateError{"the download doesn't match the published checksum"};
        }
        if (stopRequested(tools)) return stopped();
        return prepare(tools, paths);
    };
    auto result = check();
    std::error_code ec;
    fs::remove(image, ec);
    // The removal must come before end(): once that is called, abandon() returns and the other
    // thread may handle the same files.
    if (tools.control) {
        // Abandoned by a quit: a staged copy would never be swapped in.
        if (tools.control->stopped()) removeAll(paths);
        tools.control->end();
    }

    if (auto* error = std::get_if<UpdateError>(&result)) return Outcome{error->description, {}, paths.currentApp};
    return Outcome{{}, std::get<std::string>(result), paths.currentApp};
}

} // namespace UpdatePrepare
