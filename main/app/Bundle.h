#pragma once
// The application bundle: the Korrowan.app folder that holds the running executable.
#include <optional>
#include <string>

namespace Bundle {

// The folder that holds the running executable.
std::string location();

// True when that folder is an application bundle (its name ends in ".app").
bool isAppBundle();

// The bundle's resource folder, location() + "/Resources".
std::string resources();

// The short version string from the bundle's version file, or "0.0.0".
std::string version();

// The version text of a version file's content: its first line, trimmed, or
// "0.0.0" when that is empty.
std::string versionFromFileText(const std::string& text);

} // namespace Bundle

namespace Bundle {

// The version file's short version; none when the file is missing or its
// first line is blank (version() then reads "0.0.0").
std::optional<std::string> shortVersion();

} // namespace Bundle
