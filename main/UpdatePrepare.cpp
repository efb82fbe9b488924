/*
 * Turns a downloaded image into a verified copy of the application, staged next to the installed
 * one. job() checks size and digest, then calls prepare(), which unpacks into a new folder and
 * hands that to stage() for copying and the signature check. Failures travel up as UpdateError
 * values until job() flattens the result into an Outcome. Each level clears up its own work:
 * stage() the staging folder when copying or verifying fails, prepare() the unpacked tree, job()
 * the image.
 */
#include "main/UpdatePrepare.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <vector>

#include "main/Shell.h"
#include "main/SystemError.h"
#include "main/TempName.h"
#include "main/UpdateManifest.h"
#include "main/Versions.h"

namespace UpdatePrepare {
namespace fs = std::filesystem;
namespace {

std::string trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // For "  a b\n" the first non-blank is at 2 and the last at 4, so 4 - 2 + 1 = 3 characters
    // remain.
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

// The key is read from the installed application, so a key carried inside the update plays no
// part. A file that can't be opened gives an empty string, not an error.
std::string readKey(const std::string& currentApp)
{
    std::ifstream in(currentApp + "/" + std::string(UpdateManifest::publicKeyName), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Top-level names ending in ".app" that are not symbolic links, in code-point order.
std::vector<std::string> applications(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".app") && !entry.is_symlink(ec)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::variant<std::string, UpdateError> stage(Tools& tools, const std::string& mount, const std::string& currentApp)
{
    const auto found = applications(mount);
    if (found.empty()) return UpdateError{"the update contains no app"};
    // With several applications the first in the sorted order wins: "B.app" comes before "a.app".
    const std::string& app = found.front();

    const std::string staging = stagingFolder(currentApp);
    // A leftover copy must go first: cp would put the new application inside an existing folder of
    // that name instead of replacing it.
    Shell::run(tools.processes, "/bin/rm", {"-rf", staging});
    std::error_code ec;
    fs::create_directories(staging, ec);
    if (ec) return UpdateError{SystemError::fromErrno(ec.value(), "Could not create “" + staging + "”").description};

    const std::string newApp = staging + "/" + app;
    const auto copy = Shell::run(tools.processes, "/bin/cp", {"-a", mount + "/" + app, newApp});
    if (copy.status != 0) {
        Shell::run(tools.processes, "/bin/rm", {"-rf", staging});
        return UpdateError{"the new version couldn't be copied (" + trimmed(copy.output) + ")"};
    }
    // Linux marks no downloads with a quarantine attribute: nothing to remove.
    if (UpdateManifest::verify(newApp, readKey(currentApp))) {
        Shell::run(tools.processes, "/bin/rm", {"-rf", staging});
        return UpdateError{"the update's signature isn't valid, so it wasn't installed"};
    }
    return newApp;
}

} // namespace

std::string stagingFolder(const std::string& currentApp)
{
    const fs::path app(currentApp);
    return (app.parent_path() / ("." + app.filename().string() + ".update")).string();
}

// Each folder is opened up before the walk steps into it. Symbolic links are skipped because chmod
// follows them and would change a target outside the tree.
void removeTree(const std::string& path)
{
    std::error_code ec;
    // Folders unpacked read-only would keep their content from being removed.
    for (fs::recursive_directory_iterator walk(path, ec), end; !ec && walk != end; walk.increment(ec))
        if (walk->is_directory(ec) && !walk->is_symlink(ec)) ::chmod(walk->path().c_str(), 0700);
    ::chmod(path.c_str(), 0700);
    fs::remove_all(path, ec);
}

std::variant<std::string, UpdateError> prepare(Tools& tools, const std::string& image, const std::string& currentApp)
{
    const std::string mount = tools.temporaryFolder + "/zdupdate-mnt-" + TempName::uuid();
    // mkdir refuses a name that already exists, so the archive never unpacks over older content.
    if (::mkdir(mount.c_str(), 0700) != 0)
        return UpdateError{SystemError::fromErrno(errno, "Could not create “" + mount + "”").description};

    if (const auto problem = tools.archives.extract(image, mount)) {
        removeTree(mount);
        return UpdateError{"the disk image couldn't be opened (" + trimmed(*problem) + ")"};
    }
    auto result = stage(tools, mount, currentApp);
    removeTree(mount);
    return result;
}

Outcome job(Tools& tools, const UpdateFeed& feed, const std::string& image, const std::string& currentApp)
{
    // As a lambda, each early return still leads to the removal of the image below.
    const auto check = [&]() -> std::variant<std::string, UpdateError> {
        struct stat info{};
        // A file that can't be examined counts as 0 bytes, so a feed with a size reports it as
        // incomplete. A feed size of 0 skips the comparison.
        const std::int64_t actual = ::stat(image.c_str(), &info) == 0 ? info.st_size : 0;
        if (feed.size > 0 && feed.size != actual)
            return UpdateError{"the download is incomplete (" + std::to_string(actual) + " of " +
                               std::to_string(feed.size) + " bytes)"};
        if (!feed.sha256.empty()) {
            auto digest = Versions::sha256Of(image);
            if (auto* error = std::get_if<SystemError>(&digest)) return UpdateError{error->description};
            if (std::get<std::string>(digest) != feed.sha256)
                return UpdateError{"the download doesn't match the published checksum"};
        }
        return prepare(tools, image, currentApp);
    };
    auto result = check();
    std::error_code ec;
    fs::remove(image, ec);

    if (auto* error = std::get_if<UpdateError>(&result)) return Outcome{error->description, {}, currentApp};
    return Outcome{{}, std::get<std::string>(result), currentApp};
}

} // namespace UpdatePrepare
