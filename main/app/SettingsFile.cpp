/*
 * Loads and saves the settings file at `path` through AtomicFile. A read that fails yields nothing
 * and goes through damaged(), which logs that the defaults apply; a failed write is logged and
 * returns false.
 */
#include "main/app/SettingsFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "main/save/AtomicFile.h"
#include "main/common/Environment.h"
#include "main/common/Log.h"

namespace {
// Far above anything the shell writes; a larger file is not ours.
constexpr std::size_t maxBytes = 1 << 20;

std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }
} // namespace

std::string SettingsFile::defaultPath()
{
    return Environment::baseFolder("XDG_CONFIG_HOME", ".config") + "/Korrowan/settings.ini";
}

std::optional<std::string> SettingsFile::read()
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // No file yet is an ordinary first run, so ENOENT alone passes without an error line.
        if (errno != ENOENT) damaged(std::strerror(errno));
        return std::nullopt;
    }
    auto bytes = AtomicFile::read(path, maxBytes);
    // The mode from the stat above just words the reason for a read that gave nothing.
    if (!bytes) damaged(S_ISREG(st.st_mode) ? "it cannot be read" : "it is not a file");
    return bytes;
}

bool SettingsFile::write(std::string_view bytes)
{
    // The folder has to exist before the file can be replaced in it; an error here skips the
    // replacement.
    std::optional<SystemError> error = AtomicFile::createDirectories(folderOf(path));
    if (!error) error = AtomicFile::replace(path, bytes);
    if (error) Log::line("settings not saved: " + error->description, true);
    return !error;
}

void SettingsFile::damaged(const std::string& reason)
{
    Log::line("settings file " + path + " not used (" + reason + "); the defaults apply", true);
}
