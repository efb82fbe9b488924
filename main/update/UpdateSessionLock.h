#pragma once
// Who runs from the bundle. Every start that goes on to run the game holds a
// shared lock on the bundle's folder for the life of its process; a swap
// trades the folders only while it holds the exclusive lock, so no start is
// left running from a copy that is moved away and removed.
#include <string>

#include "main/common/FileDescriptor.h"

namespace UpdateSessionLock {

struct Lock {
    enum State {
        held,        // this process holds it while `fd` is open
        busy,        // another holds it the other way
        unsupported, // the folder cannot be opened or locked here (some network file systems)
    } state = unsupported;
    FileDescriptor fd{-1};
};

// Shared: a start that runs from `bundle`. Never waits.
Lock share(const std::string& bundle);
// Exclusive: the swap, while it trades the folders. Never waits.
Lock exclusive(const std::string& bundle);

} // namespace UpdateSessionLock
