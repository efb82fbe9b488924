#pragma once
// Starting external programs directly, never through a shell.
#include <string>
#include <vector>

namespace platform {

// Names, colon-separated, of the variables the shell set for its web engine
// alone (the sandbox switch, the renderer's buffers) where the player had not:
// the programs it starts (a browser among them) get the player's environment
// without them.
inline constexpr const char* engineOnlyVariables = "VESK_ENGINE_ONLY";

struct ProcessResult {
    int status = -1;    // exit status; -1 when the program could not start or did not exit normally
    std::string output; // standard output and standard error as written, or the start error's text
};

class Processes {
public:
    virtual ~Processes() = default;
    // Runs `path` with `arguments` and waits for it; both streams share one
    // pipe, which is read to its end before waiting. Safe off the main thread.
    virtual ProcessResult run(const std::string& path, const std::vector<std::string>& arguments) = 0;
    // Starts `path` in a session of its own with standard input from /dev/null
    // and returns without waiting; false when it could not start.
    virtual bool startDetached(const std::string& path, const std::vector<std::string>& arguments) = 0;
};

} // namespace platform
