#include "main/update/UpdateJournal.h"

#include <filesystem>
#include <sys/stat.h>

#include "main/save/AtomicFile.h"
#include "main/common/Json.h"

namespace {

constexpr std::size_t maxJournalBytes = 64 * 1024;

const char* stepName(UpdateJournal::Step step)
{
    switch (step) {
    case UpdateJournal::Step::staged: return "staged";
    case UpdateJournal::Step::trial: return "trial";
    case UpdateJournal::Step::ready: return "ready";
    }
    return "staged";
}

std::optional<UpdateJournal::Step> stepNamed(const std::string& name)
{
    for (const auto step : {UpdateJournal::Step::staged, UpdateJournal::Step::trial, UpdateJournal::Step::ready})
        if (name == stepName(step)) return step;
    return std::nullopt;
}

const std::string* string(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.find(key);
    return value && value->isString() ? &value->asString() : nullptr;
}

std::optional<std::int64_t> integer(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.find(key);
    if (!value || !value->isInteger()) return std::nullopt;
    return value->asInteger();
}

} // namespace

std::string UpdateJournal::pathFor(const std::string& bundle)
{
    const std::filesystem::path app(bundle);
    return (app.parent_path() / ("." + app.filename().string() + ".journal")).string();
}

std::string UpdateJournal::stagingFolder() const { return std::filesystem::path(stagedApp).parent_path().string(); }

std::string UpdateJournal::text() const
{
    // Identities as text: JSON numbers are not meant for 64 unsigned bits.
    const JsonValue value(JsonValue::Object{
        {"step", stepName(step)},
        {"version", version},
        {"oldVersion", oldVersion},
        {"currentApp", currentApp},
        {"stagedApp", stagedApp},
        {"saveFolder", saveFolder},
        {"shellPid", static_cast<std::int64_t>(shellPid)},
        {"oldIdentity", std::to_string(oldIdentity)},
        {"newIdentity", std::to_string(newIdentity)},
    });
    return Json::write(value).value_or("{}") + "\n";
}

std::optional<UpdateJournal> UpdateJournal::parse(const std::string& text)
{
    const auto value = Json::parse(text);
    if (!value || !value->isObject()) return std::nullopt;
    const auto* step = string(*value, "step");
    const auto* version = string(*value, "version");
    const auto* oldVersion = string(*value, "oldVersion");
    const auto* current = string(*value, "currentApp");
    const auto* staged = string(*value, "stagedApp");
    const auto* saves = string(*value, "saveFolder");
    const auto* oldIdentity = string(*value, "oldIdentity");
    const auto* newIdentity = string(*value, "newIdentity");
    const auto pid = integer(*value, "shellPid");
    if (!step || !version || !oldVersion || !current || !staged || !saves || !oldIdentity || !newIdentity || !pid)
        return std::nullopt;
    const auto named = stepNamed(*step);
    if (!named || current->empty() || staged->empty()) return std::nullopt;
    UpdateJournal journal;
    journal.step = *named;
    journal.version = *version;
    journal.oldVersion = *oldVersion;
    journal.currentApp = *current;
    journal.stagedApp = *staged;
    journal.saveFolder = *saves;
    journal.shellPid = static_cast<long>(*pid);
    try {
        journal.oldIdentity = std::stoull(*oldIdentity);
        journal.newIdentity = std::stoull(*newIdentity);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return journal;
}

std::optional<SystemError> UpdateJournal::store(const std::string& path) const { return AtomicFile::replace(path, text()); }

std::optional<UpdateJournal> UpdateJournal::load(const std::string& path)
{
    const auto text = AtomicFile::read(path, maxJournalBytes);
    if (!text) return std::nullopt;
    return parse(*text);
}

std::uint64_t folderIdentity(const std::string& path)
{
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
    // Both halves matter: the staging folder is beside the bundle, but a bundle may be a mount point.
    return (static_cast<std::uint64_t>(info.st_dev) << 40) ^ static_cast<std::uint64_t>(info.st_ino);
}
