#pragma once
// Which running processes of the shell use one save folder. Each holds a
// shared lock on the folder for its life; only a process that finds itself
// alone there (the lock could be taken exclusively) may remove what killed
// writes left behind, so no start ever deletes another's file in flight.
#include <functional>
#include <optional>
#include <string>

#include "main/common/FileDescriptor.h"

class SaveFolderLock {
public:
    enum class Standing {
        alone,  // no other process held the folder; the sweep ran
        shared, // another process holds it too; nothing was swept
    };

    // Locks the existing folder `dir`, running `whileAlone` under the exclusive
    // lock when no other process holds it. None when the folder is missing or
    // cannot be locked (then nothing is swept); `failure` gets the errno value
    // (EWOULDBLOCK: another process kept it exclusively).
    static std::optional<SaveFolderLock> take(const std::string& dir, const std::function<void()>& whileAlone,
                                              int* failure = nullptr);

    Standing standing() const { return standing_; }

private:
    SaveFolderLock(FileDescriptor fd, Standing standing) : fd_(std::move(fd)), standing_(standing) {}

    FileDescriptor fd_;
    Standing standing_;
};
