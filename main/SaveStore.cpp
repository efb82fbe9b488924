#include "main/SaveStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "main/AtomicFile.h"
#include "main/Environment.h"
#include "main/Json.h"

namespace {

constexpr const char* saveName = "save.json";
constexpr const char* backupName = "save.json.bak";

std::string inFolder(const std::string& dir, const char* name)
{
    return (dir.empty() || dir.back() != '/' ? dir + "/" : dir) + name;
}

// The backup is best effort: a failure here must not stop the save itself.
void keepBackup(const std::string& current, const std::string& backup)
{
    struct stat st {};
    if (::stat(current.c_str(), &st) != 0) return;
    ::unlink(backup.c_str());
    // A hard link shares the previous save's bytes, already on disk, so nothing
    // is copied and no crash can leave a partial backup; the rename of the new
    // save then leaves the link holding the previous one.
    if (::linkat(AT_FDCWD, current.c_str(), AT_FDCWD, backup.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
    (void)AtomicFile::copy(current, backup);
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
    std::string base;
    if (auto data = Environment::value("XDG_DATA_HOME"); data && !data->empty() && data->front() == '/')
        base = *data;
    else
        base = Environment::homeDirectory() + "/.local/share";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return (base == "/" ? "" : base) + "/Korrowan";
}

std::optional<SaveFailure> SaveStore::write(std::string_view json) const
{
    const auto size = static_cast<std::int64_t>(json.size());
    if (size > limit) return SaveError::tooLarge(size);
    if (!Json::isContainerDocument(json)) return SaveError::invalidJSON();
    if (auto error = AtomicFile::createDirectories(dir)) return *error;
    const std::string current = inFolder(dir, saveName);
    keepBackup(current, inFolder(dir, backupName));
    if (auto error = AtomicFile::replace(current, json)) return *error;
    return std::nullopt;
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
