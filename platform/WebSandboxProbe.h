#pragma once
// Whether the web engine's sandbox can start on this system.
#include <memory>
#include <optional>
#include <string>

namespace platform {

// The engine's sandbox tool started the way the engine starts it for its first
// process, running beside the shell's own start-up until asked for its answer.
class WebSandboxProbe {
public:
    virtual ~WebSandboxProbe() = default;
    // Waits for the tool (at most a few seconds): none when the sandbox started,
    // else the tool's own message (its last line on standard error, or how it
    // ended). Asked again, the same answer.
    virtual std::optional<std::string> result() = 0;

    static std::unique_ptr<WebSandboxProbe> start();
};

} // namespace platform
