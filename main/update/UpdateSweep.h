#pragma once
// Removing what earlier runs of the updater left in the temporary folder.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace UpdateSweep {

// What an entry of the temporary folder is to the updater.
struct Owner {
    enum Kind { none, process, script } kind = none;
    long pid = 0; // for `process`: the process whose install wrote it
    friend bool operator==(const Owner&, const Owner&) = default;
};

// "korrowan-download-<pid>-XXXXXX", "zdupdate-<pid>-<UUID>.dmg" and
// "zdupdate-mnt-<pid>-<UUID>" belong to the process <pid>; "zdupdate-<UUID>.sh"
// is a swap script, whoever runs it. Anything else is none of the updater's.
Owner ownerOf(std::string_view name);

// Removes every item of `folder` whose owner is gone: a process item when
// `alive` says its process has ended, a script when `scriptRunning` says no
// shell runs it. Returns the names removed.
std::vector<std::string> sweep(const std::string& folder, const std::function<bool(long pid)>& alive,
                               const std::function<bool(const std::string& path)>& scriptRunning);

// The system's answers: a process exists (this one included); some process
// runs `path` as its script.
bool processAlive(long pid);
bool scriptRunning(const std::string& path);
// The same over `processes`, a folder laid out like /proc (tests give their own).
bool scriptRunningIn(const std::string& processes, const std::string& path);
// Some process runs a swap script of an earlier release, wherever it is.
bool anyScriptRunning();
// Some process other than this one runs a program inside `folder`.
bool runsFrom(const std::string& folder);

} // namespace UpdateSweep
