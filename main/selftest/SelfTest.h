#pragma once
// The --selftest run: built-in checks without a window.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace SelfTest {

// What the run needs from the machine it runs on.
struct Context {
    // Where the private work folder goes.
    std::string temporaryFolder;
    // The running application bundle's resource folder; none outside a bundle.
    std::optional<std::string> bundleResources;
    // The default audio output device's id, 0 when it cannot be read. Must not hang.
    std::function<std::uint32_t()> defaultOutputDeviceId;
};

// This process's context: TMPDIR (else /tmp), the bundle it runs from, and
// `readDeviceId` for the audio line.
Context currentContext(std::function<std::uint32_t()> readDeviceId);

// Runs the checks, prints one line each and a summary on standard output;
// 0 when all passed, else 1. Leaves nothing behind in the temporary folder.
int run(const Context& context);

} // namespace SelfTest
