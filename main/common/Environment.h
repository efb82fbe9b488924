#pragma once
// Reading the process environment by the shell's rules.
#include <optional>
#include <string>
#include <string_view>

namespace Environment {

// The variable's value, if it is set (possibly empty).
std::optional<std::string> value(const char* name);

// Sets `name` to `value` while other threads may be reading the environment:
// a whole new table replaces the old one at once, and neither the old table
// nor its strings are ever freed (setenv may free what a reader still walks).
void publish(const char* name, const std::string& value);

// publish() for a variable only the shell's web engine is meant to read: it is
// also named in platform::engineOnlyVariables, so programs the shell starts
// (the player's browser) never inherit it.
void publishForEngine(const char* name, const std::string& value);

// A flag is on only when its value is exactly "1".
bool flag(const char* name);

// A folder override counts only when set and not empty; a leading tilde is
// expanded and a relative path is taken from the working directory. The result
// is absolute and has no trailing slash (except the root itself).
std::optional<std::string> folder(const char* name);

// "~" and "~user" at the start of `path`, expanded to the home folder; other
// text unchanged. An unknown user leaves the path as it is.
std::string expandTilde(std::string_view path);

// The current user's home folder.
std::string homeDirectory();

// An XDG base folder: `name` when it holds an absolute path, else `fallback`
// inside the home folder; no trailing slash, and "" for the root itself, so
// "/Korrowan" can be appended.
std::string baseFolder(const char* name, const char* fallback);

// `path` made absolute against the working directory, without trailing slashes.
std::string absolutePath(std::string_view path);

} // namespace Environment
