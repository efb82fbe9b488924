#include "main/UpdateRollback.h"

#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "main/FileDescriptor.h"

namespace UpdateRollback {
namespace {
constexpr off_t maxNoteBytes = 4096;
}

std::string notePath(const std::string& bundle) { return bundle + ".rollback"; }

std::string markerPath(const std::string& bundle)
{
    // "/opt/App" gives "/opt/.App.ready". The path must not end in a slash: the file name would
    // then be empty and the marker would land inside the bundle.
    const std::filesystem::path app(bundle);
    return (app.parent_path() / ("." + app.filename().string() + ".ready")).string();
}

std::optional<Note> parseNote(const std::string& text)
{
    // The version comes from the feed: it is all that follows the first line.
    const auto lineEnd = text.find('\n');
    // A note without a line break, or with an empty reason, is rejected whole.
    if (lineEnd == std::string::npos || lineEnd == 0) return std::nullopt;
    std::string version = text.substr(lineEnd + 1);
    // Drops the newline that ends the note: "it crashed\n2.1\n" gives version "2.1".
    if (version.ends_with('\n')) version.pop_back();
    if (version.empty()) return std::nullopt;
    return Note{std::move(version), text.substr(0, lineEnd)};
}

std::optional<Note> takeNote(const std::string& bundle)
{
    const std::string path = notePath(bundle);
    // O_NONBLOCK keeps a FIFO at this path from hanging the start. The checks below use the open
    // descriptor, so they apply to the very file that is read.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) return std::nullopt;
    struct stat info{};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxNoteBytes)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = ::read(file.get(), text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR) continue;
        // The file may have shrunk since fstat; only the bytes really read are kept.
        if (count <= 0) break;
        done += static_cast<std::size_t>(count);
    }
    text.resize(done);
    // Read once: a note that cannot be removed would report the same rollback at every start.
    if (::unlink(path.c_str()) != 0) return std::nullopt;
    return parseNote(text);
}

void confirm(const std::string& marker)
{
    const FileDescriptor file(::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return;
    const std::string pid = std::to_string(::getpid());
    // A short write leaves a marker the script does not accept: it then rolls back, the safe side.
    while (::write(file.get(), pid.data(), pid.size()) < 0 && errno == EINTR) {}
}

} // namespace UpdateRollback
