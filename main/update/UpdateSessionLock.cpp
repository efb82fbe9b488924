/*
 * Locks the bundle's folder itself with flock, shared or exclusive, through one helper that
 * reports a conflict at once instead of waiting.
 */
#include "main/update/UpdateSessionLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace UpdateSessionLock {
namespace {

Lock take(const std::string& bundle, int operation)
{
    // Close-on-exec: the programs the shell starts do not hold it for it.
    FileDescriptor folder(::open(bundle.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A missing bundle or a symlink at its path gives unsupported, not busy, so awaitSwap goes on
    // to check the journal.
    if (!folder) return {};
    int result = 0;
    do result = ::flock(folder.get(), operation | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0) return {Lock::held, std::move(folder)};
    // Only EWOULDBLOCK means a conflicting holder; errno is read here before folder's destructor
    // can change it.
    return {errno == EWOULDBLOCK ? Lock::busy : Lock::unsupported, FileDescriptor(-1)};
}

} // namespace

Lock share(const std::string& bundle) { return take(bundle, LOCK_SH); }

Lock exclusive(const std::string& bundle) { return take(bundle, LOCK_EX); }

} // namespace UpdateSessionLock
