/*
 * Unpacks a tar archive, compressed or not, by streaming each entry from a libarchive reader to
 * its disk writer. An entry's name, type and declared size are checked before its header is
 * written, and its blocks are checked again as they arrive. The first failure ends the run with a
 * text for the caller, and entries written until then stay in the folder; no text means success.
 */
#include "platform/linux/LibarchiveExtractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace platform::posix {
namespace {

// Freeing a handle also closes it, so the early returns in extract() need no cleanup of their own.
struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};

// Copies the text, since libarchive's string belongs to the handle and goes with it.
std::string message(archive* a, std::string_view fallback)
{
    const char* text = archive_error_string(a);
    return text && *text ? text : std::string(fallback);
}

// Compares whole path components, so "a..b" passes while "a/../b" is caught at its second
// component. Without a further slash, substr() takes all that is left, so a final ".." is caught
// as well.
bool climbs(std::string_view path)
{
    for (;;) {
        const auto slash = path.find('/');
        if (path.substr(0, slash) == "..") return true;
        if (slash == std::string_view::npos) return false;
        path.remove_prefix(slash + 1);
    }
}

} // namespace

std::optional<std::string> LibarchiveExtractor::extract(const std::string& archivePath, const std::string& folder,
                                                        const ExtractLimits& limits)
{
    // The stop flag is optional; a null pointer means the run cannot be stopped.
    const auto stopped = [&] { return limits.stop && limits.stop->load(); };
    // Charged before anything of an entry is written, so the bound holds on disk.
    std::int64_t charged = 0;
    // Adds first and then compares, so a total equal to the limit passes: with a limit of 100, 60
    // and 40 fit and one more byte does not. A limit of 0 or less means none.
    const auto charge = [&](std::int64_t bytes) {
        charged += bytes;
        return limits.maxBytes > 0 && charged > limits.maxBytes;
    };
    const std::string tooBig = "The update unpacks to more than " + std::to_string(limits.maxBytes) + " bytes";
    // A real path: the link checks below must not trip over links above the folder.
    char resolved[PATH_MAX];
    // realpath() fails for a missing folder, so it must exist beforehand.
    if (!::realpath(folder.c_str(), resolved)) return "Cannot open the folder " + folder;
    const std::string base = resolved;

    const std::unique_ptr<archive, ReadFree> in(archive_read_new());
    const std::unique_ptr<archive, WriteFree> out(archive_write_disk_new());
    if (!in || !out) return "Out of memory";
    archive_read_support_filter_all(in.get());
    archive_read_support_format_tar(in.get());
    archive_read_support_format_gnutar(in.get());
    // Entries are placed under `base` here, so absolute paths are refused by
    // hand before that instead of by ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                  ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    if (archive_read_open_filename(in.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK)
        return message(in.get(), "Cannot open the archive");

    for (;;) {
        if (stopped()) return std::string("Stopped");
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(in.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        // Codes below ARCHIVE_WARN are failures; after a warning the entry is still usable.
        if (status < ARCHIVE_WARN) return message(in.get(), "Damaged archive");

        const char* rawName = archive_entry_pathname(entry);
        const std::string name = rawName ? rawName : "";
        if (name.empty()) return std::string("Entry without a name");
        if (name.front() == '/') return "Path is absolute: " + name;
        if (climbs(name)) return "Path contains '..': " + name;
        const auto type = archive_entry_filetype(entry);
        // A hard link is recorded beside the file type, so the type test would not stop it. Its
        // target would also not be placed under `base`, as only the entry's own path is rewritten.
        if (archive_entry_hardlink(entry)) return "Hard link refused: " + name;
        // Symbolic links are allowed; the writer's SECURE_SYMLINKS option refuses later entries
        // that would pass through one.
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) return "Special file refused: " + name;

        const la_int64_t declared = type == AE_IFREG ? std::max<la_int64_t>(archive_entry_size(entry), 0) : 0;
        // The fixed cost per entry makes a mass of empty files, folders or links count towards the
        // limit too.
        if (charge(ExtractLimits::entryCost) || charge(declared)) return tooBig;
        // Done after the checks, which need the name as archived: "bin/app" under /data/new
        // becomes /data/new/bin/app.
        archive_entry_set_pathname(entry, (base + "/" + name).c_str());
        // The archive's owners are dropped. Without ARCHIVE_EXTRACT_OWNER the files belong to the
        // user who runs this.
        archive_entry_set_uid(entry, 0);
        archive_entry_set_gid(entry, 0);
        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN) return message(out.get(), "Cannot extract " + name);
        if (type == AE_IFREG && archive_entry_size(entry) > 0) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                // Each block brings its own offset, as sparse files have gaps. A block of 20 bytes
                // at offset 90 in an entry declared as 100 long ends at 110 and is refused before
                // it is written.
                const int read = archive_read_data_block(in.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF) break;
                if (read < ARCHIVE_WARN) return message(in.get(), "Damaged archive");
                if (stopped()) return std::string("Stopped");
                // A sparse entry's blocks lie within its declared size; nothing may lie beyond.
                if (offset < 0 || offset + static_cast<la_int64_t>(size) > declared)
                    return "Damaged archive: " + name;
                if (archive_write_data_block(out.get(), block, size, offset) < ARCHIVE_WARN)
                    return message(out.get(), "Cannot write " + name);
            }
        }
        // Closes the file and sets its permissions and times, so errors from those steps show up
        // here with the entry's name.
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN) return message(out.get(), "Cannot finish " + name);
    }
    // Folder permissions and times are applied only at the close. It is called explicitly because
    // the deleter ignores the result.
    if (archive_write_close(out.get()) < ARCHIVE_WARN) return message(out.get(), "Cannot finish the extraction");
    return std::nullopt;
}

} // namespace platform::posix
