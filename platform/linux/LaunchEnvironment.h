#pragma once
// The environment of programs the shell starts (the web browser, system
// tools): a portable copy's launcher sets library and data folders for the
// shell alone, and a program of the system must start with the player's own.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::posix {

// The player's environment rebuilt from `environment` (NULL-terminated
// "NAME=value" entries), as a new table that owns its strings.
class LaunchEnvironment {
public:
    explicit LaunchEnvironment(char* const* environment);
    // For execve and posix_spawn: valid while this object lives.
    char** entries() { return pointers_.data(); }

    // What differs from `environment`: each name with its value to set, or
    // none to unset (for launchers that take changes, like GIO's).
    static std::vector<std::pair<std::string, std::optional<std::string>>> changes(char* const* environment);

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

} // namespace platform::posix
