#include "main/update/UpdateRollback.h"

#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "main/common/FileDescriptor.h"

namespace UpdateRollback {
namespace {
constexpr off_t maxNoteBytes = 4096;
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
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        info.st_size > maxNoteBytes)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = ::read(file.get(), text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        done += static_cast<std::size_t>(count);
    }
    text.resize(done);
    // Read once: a note that cannot be removed would report the same rollback at every start.
    if (::unlink(path.c_str()) != 0) return std::nullopt;
    return parseNote(text);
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
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_size > 32)
        return std::nullopt;
    char text[33] = {};
    const ssize_t count = ::read(file.get(), text, sizeof text - 1);
    if (count <= 0) return std::nullopt;
    return std::string(text, static_cast<std::size_t>(count));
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
