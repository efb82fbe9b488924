/*
 * Builds the folder of a new application version from the running one's files plus fetched blobs,
 * matching content by SHA-256 digest and not by path. parseIndex lists the blobs, and reusable
 * compares two manifests without touching the disk. reuse must run before complete: it creates the
 * folder tree, copies what the running application still holds and returns the digests it could
 * not supply. complete places the files of fetched digests, then links, folder modes and the
 * manifest pair. Neither removes a half-built folder when it fails.
 */
#include "main/update/UpdateDelta.h"

#include <charconv>
#include <filesystem>
#include <string>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "main/update/UpdateBlob.h"
#include "main/update/UpdateLimits.h"

namespace UpdateDelta {
namespace {

// Upper case is refused because digests are compared as text with the lower-case ones Sha256
// produces.
bool hexDigest(std::string_view text)
{
    if (text.size() != 64) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool stopped(const std::atomic<bool>* stop) { return stop && stop->load(); }

// Where the record of the file at `path` goes; none when nobody keeps them.
UpdateManifest::Written* recordOf(UpdateManifest::WrittenFiles* written, const std::string& path)
{
    return written ? &(*written)[path] : nullptr;
}

} // namespace

std::optional<Index> parseIndex(std::string_view text)
{
    // Each line is a name, one space and a byte count. For a 64-digit digest D, "D.gz 1234" is
    // stored under D as a compressed blob of 1234 bytes named "D.gz". One bad line, even a blank
    // one, refuses the whole index; empty text gives an empty index.
    Index index;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const auto blank = line.find(' ');
        if (blank == std::string_view::npos) return std::nullopt;
        Blob blob;
        blob.name = line.substr(0, blank);
        const std::string_view bytes = line.substr(blank + 1);
        const auto [at, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), blob.bytes);
        // The number must fill the rest of the line, so "12x", a trailing carriage return, an
        // overflow or a negative count fails.
        if (error != std::errc() || at != bytes.data() + bytes.size() || blob.bytes < 0) return std::nullopt;
        std::string_view digest = blob.name;
        blob.compressed = digest.ends_with(".gz");
        if (blob.compressed) digest.remove_suffix(3);
        if (!hexDigest(digest)) return std::nullopt;
        // A digest may appear only once, so a plain and a .gz blob of the same content clash.
        if (!index.emplace(std::string(digest), std::move(blob)).second) return std::nullopt;
    }
    return index;
}

std::set<std::string> reusable(const UpdateManifest::Entries& running, const UpdateManifest::Entries& next)
{
    std::set<std::string> have;
    for (const auto& [path, entry] : running)
        if (entry.type == 'f') have.insert(entry.value);
    // Empty files are left out below, since reuse creates them without a source.
    std::set<std::string> out;
    for (const auto& [path, entry] : next)
        if (entry.type == 'f' && entry.size > 0 && have.contains(entry.value)) out.insert(entry.value);
    return out;
}

std::variant<std::set<std::string>, std::string> reuse(const std::string& currentApp,
                                                       const UpdateManifest::Entries& running,
                                                       const UpdateManifest::Entries& next, const std::string& newApp,
                                                       const std::atomic<bool>* stop,
                                                       UpdateManifest::WrittenFiles* written)
{
    // Every listed file counts in full, duplicates and those still to be fetched included.
    std::int64_t total = 0;
    for (const auto& [path, entry] : next)
        if (entry.type == 'f') total += entry.size;
    // Checked before the first byte is written beside the application.
    if (auto problem = UpdateLimits::checkRoom(std::filesystem::path(newApp).parent_path().string(), total))
        return *problem;
    // Fails when the folder already exists, so a new build never mixes with leftovers.
    if (::mkdir(newApp.c_str(), 0700) != 0) return "cannot create " + newApp;
    // Folders stay private and writable until the bundle is complete.
    for (const auto& [path, entry] : next)
        if (entry.type == 'd' && ::mkdir((newApp + "/" + path).c_str(), 0700) != 0)
            return "cannot create the folder " + path;

    std::map<std::string, std::string> sources; // digest to a file that should hold it
    for (const auto& [path, entry] : running)
        if (entry.type == 'f') sources.emplace(entry.value, currentApp + "/" + path);

    std::set<std::string> missing;
    for (const auto& [path, entry] : next) {
        if (entry.type != 'f') continue;
        if (stopped(stop)) return "stopped";
        const std::string target = newApp + "/" + path;
        if (entry.size == 0) {
            // Nothing to fetch; the check of the whole bundle confirms its digest.
            if (!UpdateBlob::createEmpty(target, entry.mode)) return "cannot write " + path;
            continue;
        }
        // Once a digest is missing, later files that share it wait for the same blob.
        if (missing.contains(entry.value)) continue;
        const auto source = sources.find(entry.value);
        if (source == sources.end()) {
            missing.insert(entry.value);
            continue;
        }
        switch (UpdateBlob::copyChecked(source->second, target, entry, stop, recordOf(written, path))) {
        case UpdateBlob::Copy::done:
            // Later files with this digest copy the checked copy.
            source->second = target;
            break;
        // The running file could not be read or no longer matches its manifest, so its content has
        // to be fetched.
        case UpdateBlob::Copy::badSource: missing.insert(entry.value); break;
        case UpdateBlob::Copy::failed: return stopped(stop) ? "stopped" : "cannot write " + path;
        case UpdateBlob::Copy::noSpace: return std::string(UpdateLimits::noSpaceText) + " (while writing " + path + ")";
        }
    }
    return missing;
}

std::optional<std::string> complete(const std::string& newApp, const UpdateManifest::Entries& next,
                                    const std::set<std::string>& fetched, const std::string& blobs, const Index& index,
                                    std::string_view manifest, std::string_view signature,
                                    const std::atomic<bool>* stop, UpdateManifest::WrittenFiles* written)
{
    std::map<std::string, std::string> placed; // digest to the first file written from its blob
    for (const auto& [path, entry] : next) {
        // Empty files, and those whose digest was not fetched, are expected in place from reuse.
        if (entry.type != 'f' || entry.size == 0 || !fetched.contains(entry.value)) continue;
        const std::string target = newApp + "/" + path;
        // adopt moves the blob away, so a second path with the same digest has to copy the first
        // file written.
        if (const auto first = placed.find(entry.value); first != placed.end()) {
            if (UpdateBlob::copyChecked(first->second, target, entry, stop, recordOf(written, path)) !=
                UpdateBlob::Copy::done)
                return "cannot write " + path;
            continue;
        }
        const auto blob = index.find(entry.value);
        if (blob == index.end()) return "no blob for " + path;
        // The blob lies under its bare digest, without the .gz of its listed name.
        const std::string source = blobs + "/" + entry.value;
        UpdateManifest::Written* record = recordOf(written, path);
        auto problem = blob->second.compressed
                           ? UpdateBlob::unpack(source, true, target, entry.size, entry.value, stop, record)
                           : UpdateBlob::adopt(source, target, entry.size, entry.value, stop, record);
        if (problem) return *problem + ": " + blob->second.name;
        // An unpacked file starts as 0600 and a moved blob keeps its own mode, so the listed one
        // is set here; passing `record` lets it follow the change.
        if (!UpdateBlob::setMode(target, entry.mode, record)) return "cannot write " + path;
        placed.emplace(entry.value, target);
    }
    // Links come after the files, so none of those is written through a link made here.
    for (const auto& [path, entry] : next)
        if (entry.type == 'l' && ::symlink(entry.value.c_str(), (newApp + "/" + path).c_str()) != 0)
            return "cannot link " + path;
    // Deepest first, so a read-only folder is closed only once its content is in.
    for (auto at = next.rbegin(); at != next.rend(); ++at)
        if (at->second.type == 'd' && ::chmod((newApp + "/" + at->first).c_str(), at->second.mode) != 0)
            return "cannot set the mode of " + at->first;
    // Written last, so a build that failed earlier has neither file. Both texts go in unchanged,
    // which keeps the signature matching the manifest.
    if (!UpdateBlob::writeText(newApp + "/" + std::string(UpdateManifest::manifestName), manifest) ||
        !UpdateBlob::writeText(newApp + "/" + std::string(UpdateManifest::signatureName), signature))
        return "cannot write the manifest";
    return std::nullopt;
}

} // namespace UpdateDelta
