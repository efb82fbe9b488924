#include "main/update/UpdateSweep.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <unistd.h>
#include <memory>
#include <vector>

#include "main/common/FileRead.h"
#include "main/update/UpdatePrepare.h"

namespace UpdateSweep {
namespace {

bool isUuid(std::string_view text)
{
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// "<pid>-" at the start of `text`, the pid as a positive number.
std::optional<long> leadingPid(std::string_view& text)
{
    long pid = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i < 10) pid = pid * 10 + (text[i++] - '0');
    if (i == 0 || i >= text.size() || text[i] != '-' || pid <= 0) return std::nullopt;
    text.remove_prefix(i + 1);
    return pid;
}

} // namespace

Owner ownerOf(std::string_view name)
{
    std::string_view rest = name;
    if (rest.starts_with("korrowan-download-")) {
        rest.remove_prefix(18);
        const auto pid = leadingPid(rest);
        if (pid && rest.size() == 6 && rest.find('/') == std::string_view::npos) return {Owner::process, *pid};
        return {};
    }
    if (!rest.starts_with("zdupdate-")) return {};
    rest.remove_prefix(9);
    if (rest.ends_with(".sh") && isUuid(rest.substr(0, rest.size() - 3))) return {Owner::script, 0};
    const bool unpacked = rest.starts_with("mnt-");
    if (unpacked) rest.remove_prefix(4);
    const auto pid = leadingPid(rest);
    if (!pid) return {};
    if (!unpacked) {
        if (!rest.ends_with(".dmg")) return {};
        rest.remove_suffix(4);
    }
    return isUuid(rest) ? Owner{Owner::process, *pid} : Owner{};
}

std::vector<std::string> sweep(const std::string& folder, const std::function<bool(long)>& alive,
                               const std::function<bool(const std::string&)>& running)
{
    std::vector<std::string> removed;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) return removed;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) names.emplace_back(entry->d_name);
    for (const auto& name : names) {
        const Owner owner = ownerOf(name);
        const std::string path = folder + "/" + name;
        const bool stale = owner.kind == Owner::process ? !alive(owner.pid)
                           : owner.kind == Owner::script ? !running(path)
                                                          : false;
        if (!stale) continue;
        UpdatePrepare::removeTree(path);
        removed.push_back(name);
    }
    return removed;
}

bool processAlive(long pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

namespace {

// Longer command lines are none of the updater's.
constexpr std::size_t maxCommandLine = 256 * 1024;

// True when `matches` holds for some process other than this one, given its
// folder under `processes` (/proc); true as well when the processes cannot be listed.
bool anyProcess(const std::string& processes, const std::function<bool(const std::string& folder)>& matches)
{
    const std::string self = std::to_string(::getpid());
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir(processes.c_str()), &::closedir);
    if (!proc) return true; // cannot tell: keep it
    while (const dirent* entry = ::readdir(proc.get())) {
        const std::string_view name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos || name == self) continue;
        if (matches(processes + "/" + std::string(name))) return true;
    }
    return false;
}

// True when some process other than this one has an argument for which `matches` holds.
bool anyArgument(const std::string& processes, const std::function<bool(std::string_view)>& matches)
{
    return anyProcess(processes, [&matches](const std::string& folder) {
        // A process that ends between the listing and the read fails it (ESRCH): it runs nothing.
        const std::string line = FileRead::ifReadable(folder + "/cmdline", maxCommandLine).value_or(std::string());
        // Arguments are separated by NULs: each is compared whole.
        for (std::size_t start = 0; start < line.size();) {
            const auto end = line.find('\0', start);
            const std::string_view argument =
                std::string_view(line).substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (matches(argument)) return true;
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return false;
    });
}

} // namespace

bool scriptRunningIn(const std::string& processes, const std::string& path)
{
    return anyArgument(processes, [&path](std::string_view argument) { return argument == path; });
}

bool scriptRunning(const std::string& path) { return scriptRunningIn("/proc", path); }

bool runsFrom(const std::string& folder)
{
    // The program itself, not its arguments: a launcher or a session names the
    // executable without running from the bundle.
    const std::string inside = folder + "/";
    return anyProcess("/proc", [&inside](const std::string& process) {
        std::error_code ec;
        const auto program = std::filesystem::read_symlink(process + "/exe", ec);
        return !ec && program.string().starts_with(inside);
    });
}

bool anyScriptRunning()
{
    return anyArgument("/proc", [](std::string_view argument) {
        const auto slash = argument.rfind('/');
        return ownerOf(slash == std::string_view::npos ? argument : argument.substr(slash + 1)).kind == Owner::script;
    });
}

} // namespace UpdateSweep
