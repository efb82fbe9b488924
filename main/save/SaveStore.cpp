#include "main/save/SaveStore.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "main/save/AtomicFile.h"
#include "main/common/Environment.h"
#include "main/common/Json.h"

namespace {

constexpr const char* saveName = "save.json";
constexpr const char* backupName = "save.json.bak";

std::string inFolder(const std::string& dir, const char* name)
{
    return (dir.empty() || dir.back() != '/' ? dir + "/" : dir) + name;
}

// Our own temporary names beside a target: "." + name + "." + six characters.
bool isTemporaryOf(std::string_view entry, std::string_view target)
{
    const std::size_t prefix = target.size() + 2;
    if (entry.size() != prefix + 6 || entry[0] != '.' || entry.substr(1, target.size()) != target ||
        entry[prefix - 1] != '.')
        return false;
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix), entry.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// `backup` becomes a hard link to `current` through a fresh name renamed over
// it, so a crash at any moment leaves the old backup or the new one in place.
bool linkAtomically(const std::string& dir, const std::string& current, const std::string& backup)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp = inFolder(dir, ".save.json.bak.XXXXXX");
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return false;
        ::close(fd);
        ::unlink(temp.c_str());
        if (::linkat(AT_FDCWD, current.c_str(), AT_FDCWD, temp.c_str(), 0) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (::rename(temp.c_str(), backup.c_str()) == 0) return true;
        ::unlink(temp.c_str());
        return false;
    }
    return false;
}

// The backup is best effort: a failure here must not stop the save itself.
// Only a save that reads as valid replaces it, so a damaged or odd
// "save.json" never costs the last good backup.
void keepBackup(const std::string& dir, const std::string& current, const std::string& backup)
{
    const auto text = AtomicFile::read(current, static_cast<std::size_t>(SaveStore::limit));
    if (!text || !Json::isContainerDocument(*text)) return;
    // A hard link shares the previous save's bytes, already on disk, so nothing
    // is copied; the rename of the new save then leaves the link holding the
    // previous one. Where links do not work, a copy written atomically.
    if (linkAtomically(dir, current, backup)) return;
    (void)AtomicFile::replace(backup, *text);
}

} // namespace

std::string SaveError::description() const
{
    switch (code) {
    case Code::tooLarge:
        return "save is too large (" + std::to_string(size) + " bytes, limit " + std::to_string(SaveStore::limit) +
               ")";
    case Code::invalidJSON: break;
    }
    return "save is not valid JSON (must be an object or array)";
}

std::string describe(const SaveFailure& failure)
{
    if (const auto* error = std::get_if<SaveError>(&failure)) return error->description();
    return std::get<SystemError>(failure).description;
}

std::string SaveStore::defaultDirectory()
{
    if (auto folder = Environment::folder("VESK_SAVE_DIR")) return *folder;
    return Environment::baseFolder("XDG_DATA_HOME", ".local/share") + "/Korrowan";
}

std::optional<SaveFailure> SaveStore::write(std::string_view json) const
{
    if (auto refusal = check(json)) return *refusal;
    if (auto error = store(json)) return *error;
    return std::nullopt;
}

std::optional<SaveError> SaveStore::check(std::string_view json)
{
    const auto size = static_cast<std::int64_t>(json.size());
    if (size > limit) return SaveError::tooLarge(size);
    if (!Json::isContainerDocument(json)) return SaveError::invalidJSON();
    return std::nullopt;
}

std::optional<SystemError> SaveStore::store(std::string_view json) const
{
    if (auto error = AtomicFile::createDirectories(dir)) return error;
    const std::string current = inFolder(dir, saveName);
    keepBackup(dir, current, inFolder(dir, backupName));
    return AtomicFile::replace(current, json);
}

std::optional<SystemError> SaveStore::storeAfter(std::string_view previous, std::string_view json) const
{
    if (auto error = AtomicFile::createDirectories(dir)) return error;
    if (auto error = AtomicFile::replace(inFolder(dir, saveName), json)) return error;
    // Best effort, as every backup: the new save stands either way.
    (void)AtomicFile::replace(inFolder(dir, backupName), previous);
    return std::nullopt;
}

void SaveStore::removeTemporaryFiles() const
{
    DIR* folder = ::opendir(dir.c_str());
    if (!folder) return;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (!isTemporaryOf(name, saveName) && !isTemporaryOf(name, backupName)) continue;
        struct stat st {};
        const std::string path = inFolder(dir, entry->d_name);
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(folder);
}

std::optional<std::string> SaveStore::read() const
{
    for (const char* name : {saveName, backupName}) {
        auto text = AtomicFile::read(inFolder(dir, name), static_cast<std::size_t>(limit));
        // The JSON check also refuses bytes that are not UTF-8.
        if (text && Json::isContainerDocument(*text)) return text;
    }
    return std::nullopt;
}
