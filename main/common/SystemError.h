#pragma once
// A failure reported by the operating system, with its own description text.
#include <string>

struct SystemError {
    int code = 0;            // errno value
    std::string description; // the platform's text, e.g. "No space left on device"

    // `what` names the operation and file, e.g. "Could not write “/x/save.json”".
    static SystemError fromErrno(int code, const std::string& what);
};
