#pragma once
// The script that outlives the application: waits for it to exit, swaps the
// new copy into place (putting the old one back if a move fails) and starts
// the application again.
#include <string>
#include <string_view>

namespace SwapScript {

// `path` in single quotes, each single quote inside written as '\''.
std::string quote(std::string_view path);

// The script's text for the process `processId` running from `currentApp`,
// with the new copy at `newApp` inside its staging folder.
std::string text(const std::string& newApp, const std::string& currentApp, long processId);

// The executable inside a bundle, started again after the swap.
inline constexpr std::string_view executableName = "korrowan";

} // namespace SwapScript
