#pragma once
// The updater's one way to run external programs: directly, never through a shell.
#include <string>
#include <vector>

#include "platform/Processes.h"

namespace Shell {

struct Result {
    int status = -1;    // exit status; -1 when the program could not start
    std::string output; // standard output and error interleaved; empty when not valid UTF-8
    friend bool operator==(const Result&, const Result&) = default;
};

// Runs `path` with `arguments` and waits for it to end.
Result run(platform::Processes& processes, const std::string& path, const std::vector<std::string>& arguments);

// True when `text` is well-formed UTF-8.
bool validUtf8(std::string_view text);

} // namespace Shell
