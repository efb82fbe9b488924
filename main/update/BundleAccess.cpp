/*
 * Judges a bundle by file attributes alone and changes nothing. The marker tests use lstat, so a
 * symbolic link under a marker's name does not count, while replaceable joins access rights with
 * the sticky-folder rule.
 */
#include "main/update/BundleAccess.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace BundleAccess {

bool portable(const std::string& bundle)
{
    struct stat info {};
    return ::lstat((bundle + "/" + portableMarker).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool systemManaged(const std::string& bundle)
{
    struct stat info{};
    return ::lstat((bundle + "/" + systemManagedMarker).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool replaceable(const std::string& bundle)
{
    const std::string parent = std::filesystem::path(bundle).parent_path().string();
    if (::access(parent.c_str(), W_OK | X_OK) != 0 || ::access(bundle.c_str(), W_OK | X_OK) != 0) return false;
    struct stat folder{}, app{};
    if (::stat(parent.c_str(), &folder) != 0 || ::lstat(bundle.c_str(), &app) != 0) return false;
    // In a sticky folder such as /tmp, write access is not enough: renaming the bundle takes root,
    // or ownership of the folder or the bundle.
    if (!(folder.st_mode & S_ISVTX)) return true;
    const uid_t user = ::geteuid();
    return user == 0 || folder.st_uid == user || app.st_uid == user;
}

} // namespace BundleAccess
