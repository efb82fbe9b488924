#include "main/save/SaveFolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>

namespace {

// Another start holds the exclusive lock only while it sweeps; a holder that
// keeps it longer is not the shell, and this one runs without the lock then.
constexpr int sharedAttempts = 300;
constexpr long retryNanoseconds = 10'000'000;

bool lockShared(int fd)
{
    for (int attempt = 0; attempt < sharedAttempts; ++attempt) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        const timespec pause{0, retryNanoseconds};
        ::nanosleep(&pause, nullptr);
    }
    return false;
}

std::optional<SaveFolderLock> none(int* failure)
{
    if (failure) *failure = errno;
    return std::nullopt;
}

} // namespace

std::optional<SaveFolderLock> SaveFolderLock::take(const std::string& dir, const std::function<void()>& whileAlone,
                                                   int* failure)
{
    // The folder itself carries the lock, so nothing new appears among the saves.
    FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return none(failure);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
        if (whileAlone) whileAlone();
        // The step down is not atomic: a start that slips in meanwhile finds
        // this one with nothing in flight yet, which is true.
        if (!lockShared(fd.get())) return none(failure);
        return SaveFolderLock(std::move(fd), Standing::alone);
    }
    if (errno != EWOULDBLOCK) return none(failure);
    if (!lockShared(fd.get())) return none(failure);
    return SaveFolderLock(std::move(fd), Standing::shared);
}
