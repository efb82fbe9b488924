#pragma once
// External programs on Linux: posix_spawn for waited runs, a double fork for detached ones.
#include "platform/Processes.h"

namespace platform::posix {

class PosixProcesses : public Processes {
public:
    ProcessResult run(const std::string& path, const std::vector<std::string>& arguments) override;
    bool startDetached(const std::string& path, const std::vector<std::string>& arguments) override;
};

} // namespace platform::posix
