#pragma once
// The script that outlives the application: waits for it to exit, swaps the
// new copy into place (putting the old one back if a move fails), starts the
// new version and keeps the old copy until the new one confirms its first
// "ready"; if it exits first or takes too long, the old copy goes back, with
// a note for it, and starts again.
#include <string>
#include <string_view>

namespace SwapScript {

// `path` in single quotes, each single quote inside written as '\''.
std::string quote(std::string_view path);

struct Swap {
    std::string newApp;     // inside its staging folder
    std::string currentApp; // the running bundle, where the new copy goes
    long processId = 0;     // of the running application
    std::string version;    // the new version's text, named in the rollback note
    std::string marker;     // the file the new version's first "ready" writes
    int confirmSeconds = 60;
};

// The script's text for `swap`.
std::string text(const Swap& swap);

// The executable inside a bundle, started again after the swap.
inline constexpr std::string_view executableName = "korrowan";

} // namespace SwapScript
