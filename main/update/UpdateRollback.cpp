#include "main/update/UpdateRollback.h"

#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "main/common/FileDescriptor.h"
#include "main/common/FileRead.h"

namespace UpdateRollback {
namespace {
constexpr std::size_t maxNoteBytes = 4096;
}

std::string notePath(const std::string& bundle) { return bundle + ".rollback"; }

std::string markerPath(const std::string& bundle)
{
    const std::filesystem::path app(bundle);
    return (app.parent_path() / ("." + app.filename().string() + ".ready")).string();
}

std::optional<Note> parseNote(const std::string& text)
{
    // The version comes from the feed: it is all that follows the first line.
    const auto lineEnd = text.find('\n');
    if (lineEnd == std::string::npos || lineEnd == 0) return std::nullopt;
    std::string version = text.substr(lineEnd + 1);
    if (version.ends_with('\n')) version.pop_back();
    if (version.empty()) return std::nullopt;
    return Note{std::move(version), text.substr(0, lineEnd)};
}

std::optional<Note> takeNote(const std::string& bundle)
{
    const std::string path = notePath(bundle);
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) return std::nullopt;
    struct stat info{};
    // Another user's file beside the bundle would make this user skip a version.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return std::nullopt;
    auto read = FileRead::whole(file.get(), maxNoteBytes, path);
    const auto* text = std::get_if<std::string>(&read);
    if (!text) return std::nullopt;
    // Read once: a note that cannot be removed would report the same rollback at every start.
    if (::unlink(path.c_str()) != 0) return std::nullopt;
    return parseNote(*text);
}

namespace {

void writePid(const std::string& path)
{
    const FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return;
    const std::string pid = std::to_string(::getpid());
    // A short write leaves a file the swap does not accept: the safe side.
    while (::write(file.get(), pid.data(), pid.size()) < 0 && errno == EINTR) {}
}

std::optional<std::string> pidText(const std::string& path)
{
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) return std::nullopt;
    struct stat info{};
    if (::fstat(file.get(), &info) != 0 || info.st_uid != ::geteuid()) return std::nullopt;
    auto text = FileRead::whole(file.get(), 32, path);
    if (auto* pid = std::get_if<std::string>(&text); pid && !pid->empty()) return std::move(*pid);
    return std::nullopt;
}

} // namespace

void confirm(const std::string& marker) { writePid(marker); }

bool confirmedBy(const std::string& marker, long pid) { return pidText(marker) == std::to_string(pid); }

bool markerHasPid(const std::string& marker)
{
    const auto text = pidText(marker);
    return text && text->find_first_not_of("0123456789") == std::string::npos;
}

std::string pausePath(const std::string& marker) { return marker + ".paused"; }

void setPaused(const std::string& marker, bool paused)
{
    const std::string path = pausePath(marker);
    if (paused) writePid(path);
    else ::unlink(path.c_str());
}

} // namespace UpdateRollback
