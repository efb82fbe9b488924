#pragma once
// Who may change an application bundle: the user who runs it, or the
// system's package manager that installed it.
#include <string>

namespace BundleAccess {

// The file a system package puts in a bundle it installs. Such a bundle is
// the package manager's to replace: the updater never downloads into it.
constexpr const char* systemManagedMarker = "system-managed";

// True when `bundle` holds the marker as a regular file.
bool systemManaged(const std::string& bundle);

// The file a portable copy's bundle holds (scripts/make-portable.sh): it
// brings its own runtime, so its updates come from a feed of their own.
constexpr const char* portableMarker = "portable";

bool portable(const std::string& bundle);

// True when the current user may put a new version in place of `bundle`:
// create and remove entries in the folder that holds it and in the bundle
// itself, also where that folder is sticky (only owners may move entries).
bool replaceable(const std::string& bundle);

} // namespace BundleAccess
