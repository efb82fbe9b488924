/*
 * Reads a signed list of a bundle's entries and reports the first difference between that list and
 * the folder on disk. verify() checks the signature over the raw manifest text before parse() sees
 * it, then compare() walks the folder and hands each listed path to compareEntry(). A caller can
 * pass records made by written(), so that files still matching theirs aren't hashed again.
 * Failures come back as a text or an empty optional, and nothing is kept between calls.
 */
#include "main/update/UpdateManifest.h"

#include <cerrno>
#include <charconv>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <vector>

#include "main/common/FileDescriptor.h"
#include "main/common/FileRead.h"
#include "main/update/Minisign.h"
#include "main/update/Sha256.h"

namespace UpdateManifest {
namespace {

constexpr std::string_view header = "korrowan-manifest 1";
constexpr std::size_t maxManifest = 64 * 1024 * 1024;

// Empty pieces are kept: "a//b" gives "a", "" and "b", and an empty text gives one empty piece, so
// the result always has a front and a back. The pieces point into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> out;
    for (;;) {
        const auto at = text.find(separator);
        out.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return out;
        text.remove_prefix(at + 1);
    }
}

// A relative path of plain names: nothing that could climb out or alias.
bool safePath(std::string_view path)
{
    if (path.empty() || path.find('\0') != std::string_view::npos) return false;
    // A leading, doubled or trailing slash shows up as an empty name: "/a" splits into "" and "a",
    // so absolute paths fail here too.
    for (const auto name : split(path, '/'))
        if (name.empty() || name == "." || name == "..") return false;
    return true;
}

template <class T>
bool number(std::string_view text, T& value, int base)
{
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars() stops at the first character it can't use, so the end is compared as well:
    // "644x" is refused. A minus sign is accepted for signed types, which is why parse() tests the
    // size for being negative.
    return error == std::errc() && end == text.data() + text.size();
}

bool hexDigest(std::string_view text)
{
    // Digests are compared as plain text later, so just one spelling is accepted: 64 digits, lower
    // case.
    if (text.size() != 64) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::optional<std::string> readSmallFile(const std::string& path)
{
    return FileRead::ifReadable(path, maxManifest, FileRead::Links::refuse);
}

// Lower-case SHA-256 of an open file, read to its end.
std::optional<std::string> sha256(int fd, const std::atomic<bool>* stop)
{
    constexpr std::size_t chunkSize = 1024 * 1024;
    Sha256 hash;
    const auto chunk = std::make_unique_for_overwrite<unsigned char[]>(chunkSize);
    for (;;) {
        const ssize_t count = ::read(fd, chunk.get(), chunkSize);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        // Looked at once per chunk, so a stop takes effect within 1 MiB of reading. It gives the
        // same empty result as a failed read; a caller that must tell them apart looks at its own
        // flag.
        if (stop && stop->load()) return std::nullopt;
        hash.add(chunk.get(), static_cast<std::size_t>(count));
    }
    std::string text = hash.hex();
    // An empty text counts as a failed hash and never reaches a comparison.
    if (text.empty()) return std::nullopt;
    return text;
}

std::string octal(unsigned mode)
{
    // The mode was masked with 07777, so it takes four digits at most. to_chars() writes no
    // terminator, hence the explicit end.
    char text[8];
    const auto end = std::to_chars(text, text + sizeof text, mode, 8).ptr;
    return std::string(text, end);
}

// The digest recorded for the open file when it is still the file recorded.
const std::string* recorded(const WrittenFiles* written, const std::string& path, int fd)
{
    if (!written) return nullptr;
    const auto found = written->find(path);
    // The record is held against the open descriptor, not the path, so the digest belongs to the
    // file that was opened even if the path is replaced meanwhile. A record without a digest
    // counts as no record, and the file is then read.
    if (found == written->end() || found->second.digest.empty() || !holds(found->second, fd)) return nullptr;
    return &found->second.digest;
}

// The difference for one entry found in the bundle, or none.
std::optional<std::string> compareEntry(const std::string& bundle, const std::string& path, const Entry& expected,
                                        const std::atomic<bool>* stop, const WrittenFiles* written)
{
    const std::string full = bundle + "/" + path;
    struct stat info{};
    if (::lstat(full.c_str(), &info) != 0) return "unreadable: " + path;
    // The mask keeps the setuid, setgid and sticky bits, so one of these appearing on a file
    // counts as a changed mode.
    const unsigned mode = info.st_mode & 07777;
    const char type = S_ISDIR(info.st_mode) ? 'd' : S_ISREG(info.st_mode) ? 'f' : S_ISLNK(info.st_mode) ? 'l' : '?';
    if (type != expected.type) return "changed type: " + path;

    // Links are settled before the mode is compared: the manifest gives them none, so their entry
    // holds 0, while lstat() reports 0777 for a link on Linux.
    if (type == 'l') {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(full, ec);
        if (ec || target.string() != expected.value) return "changed link: " + path;
        return std::nullopt;
    }
    if (mode != expected.mode) return "changed mode: " + path + " is " + octal(mode);
    if (type == 'd') return std::nullopt;

    // The path may have been replaced since lstat(). O_NOFOLLOW refuses a link put there, and
    // fstat() repeats the type check on the file really opened.
    const FileDescriptor file(::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened{};
    if (!file || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return "unreadable: " + path;
    // The size costs no reading, so a file of the wrong length is refused before any hashing.
    if (opened.st_size != expected.size) return "changed size: " + path;
    // A record saves the reading, not the check: its digest must still equal the one in the
    // manifest.
    if (const std::string* digest = recorded(written, path, file.get()))
        return *digest == expected.value ? std::nullopt : std::optional<std::string>("changed content: " + path);
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL); // only a hint
    const auto digest = sha256(file.get(), stop);
    if (!digest) return "unreadable: " + path;
    if (*digest != expected.value) return "changed content: " + path;
    return std::nullopt;
}

} // namespace

// The change time moves with each write and each chmod, so take the record after the last of
// these; a record taken earlier no longer holds and the file is simply read again.
std::optional<Written> written(int fd, std::string digest)
{
    struct stat info{};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return Written{info.st_dev,           info.st_ino,           info.st_size,
                   info.st_ctim.tv_sec, info.st_ctim.tv_nsec, std::move(digest)};
}

bool holds(const Written& record, int fd)
{
    // The empty digest is only a filler: the status fields alone are compared, and an unreadable
    // status counts as no match.
    const auto now = written(fd, {});
    return now && now->device == record.device && now->inode == record.inode && now->size == record.size &&
           now->changedSeconds == record.changedSeconds && now->changedNanoseconds == record.changedNanoseconds;
}

std::optional<Entries> parse(std::string_view text)
{
    auto lines = split(text, '\n');
    if (lines.empty() || lines.front() != header) return std::nullopt;
    // The newline that ends the last entry leaves one empty piece, dropped here. A further blank
    // line stays, has one field instead of five, and makes the whole text malformed.
    if (lines.back().empty()) lines.pop_back();

    Entries entries;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto fields = split(lines[i], '\t');
        if (fields.size() != 5 || fields[0].size() != 1) return std::nullopt;
        Entry entry;
        entry.type = fields[0][0];
        const std::string_view path = fields[4];
        if (!safePath(path)) return std::nullopt;
        // Only these exact top-level paths are refused, matching what compare() skips;
        // "sub/manifest" is an ordinary entry.
        if (path == manifestName || path == signatureName) return std::nullopt;
        switch (entry.type) {
        case 'd':
            if (!number(fields[1], entry.mode, 8) || entry.mode > 07777 || fields[2] != "-" || fields[3] != "-")
                return std::nullopt;
            break;
        case 'f':
            if (!number(fields[1], entry.mode, 8) || entry.mode > 07777 || !number(fields[2], entry.size, 10) ||
                entry.size < 0 || !hexDigest(fields[3]))
                return std::nullopt;
            entry.value = fields[3];
            break;
        case 'l':
            if (fields[1] != "-" || fields[2] != "-" || fields[3].empty()) return std::nullopt;
            entry.value = fields[3];
            break;
        default:
            return std::nullopt;
        }
        // emplace() doesn't replace an existing key, so a repeated path fails here instead of one
        // line silently winning over the other.
        if (!entries.emplace(std::string(path), std::move(entry)).second) return std::nullopt;
    }
    // Links are checked in a second pass because one may lead through another that is listed
    // later.
    for (const auto& [path, entry] : entries)
        if (entry.type == 'l' && !resolvesInside(entries, path)) return std::nullopt;
    return entries;
}

bool resolvesInside(const Entries& entries, std::string_view path)
{
    constexpr int maxHops = 40; // as the kernel allows, so loops end
    // `resolved` holds the folders walked so far and `left` the names still to walk. With a link
    // "a/b" to "../c", b is taken off again, ".." then removes a, and c ends at the top: inside.
    // With "../../c" the second ".." finds `resolved` empty, and the answer is false.
    std::vector<std::string> resolved;
    std::deque<std::string> left;
    for (const auto name : split(path, '/')) left.emplace_back(name);
    int hops = 0;
    while (!left.empty()) {
        const std::string name = std::move(left.front());
        left.pop_front();
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            if (resolved.empty()) return false;
            resolved.pop_back();
            continue;
        }
        resolved.push_back(name);
        std::string sofar;
        for (const auto& part : resolved) sofar += (sofar.empty() ? "" : "/") + part;
        const auto found = entries.find(sofar);
        // A folder, a file or an unlisted name is simply walked through. Only names listed as
        // links change the route.
        if (found == entries.end() || found->second.type != 'l') continue;
        // A link is replaced by its target, read from the folder that holds it.
        const std::string& target = found->second.value;
        // Counts links followed, not names: a link to itself is followed forty times and refused
        // at the next.
        if (++hops > maxHops || target.empty() || target.front() == '/') return false;
        resolved.pop_back();
        const auto parts = split(target, '/');
        // The target's names go in front of what was left, so the rest of the path continues from
        // where the link leads.
        left.insert(left.begin(), parts.begin(), parts.end());
    }
    return true;
}

// Goes from the disk to the list, which finds extra and changed entries at once. The walk meets
// each path once and the list has no duplicates, so a count equal to the list's size proves that
// nothing is missing.
std::optional<std::string> compare(const std::string& bundle, const Entries& entries, const std::atomic<bool>* stop,
                                   const WrittenFiles* written)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::size_t seen = 0;
    // Without the option to follow them, links to folders are compared as links and never entered,
    // so the walk stays in the bundle.
    fs::recursive_directory_iterator walk(bundle, fs::directory_options::none, ec);
    if (ec) return "unreadable bundle";
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(ec)) {
        if (ec) return "unreadable bundle";
        if (stop && stop->load()) return "stopped";
        const std::string path = walk->path().lexically_relative(bundle).string();
        // The depth matters: files with these names deeper down must be listed like any other.
        if (walk.depth() == 0 && (path == manifestName || path == signatureName)) continue;
        const auto found = entries.find(path);
        if (found == entries.end()) return "not listed: " + path;
        if (auto difference = compareEntry(bundle, path, found->second, stop, written)) return difference;
        ++seen;
    }
    // A failed increment() turns the iterator into the end one, so the loop is left without
    // running its body again. Without this check a walk cut short would be reported as missing
    // entries.
    if (ec) return "unreadable bundle";
    // Reached only to find a name for the message. If each listed path answers by now, the count
    // still differed, so the bundle is refused all the same.
    if (seen != entries.size()) {
        for (const auto& [path, entry] : entries) {
            struct stat info{};
            if (::lstat((bundle + "/" + path).c_str(), &info) != 0) return "missing: " + path;
        }
        return "missing entries";
    }
    return std::nullopt;
}

std::optional<std::string> verify(const std::string& bundle, std::string_view publicKey,
                                  const std::atomic<bool>* stop, const WrittenFiles* written)
{
    const auto key = Minisign::readPublicKey(publicKey);
    if (!key) return "no usable public key";
    const auto manifest = readSmallFile(bundle + "/" + std::string(manifestName));
    if (!manifest) return "no manifest";
    const auto signature = readSmallFile(bundle + "/" + std::string(signatureName));
    if (!signature) return "no signature";
    if (!Minisign::verify(*manifest, *signature, *key)) return "bad signature";
    // Parses the very bytes whose signature was checked; reading the file again here could bring
    // in a different text.
    const auto entries = parse(*manifest);
    if (!entries) return "malformed manifest";
    return compare(bundle, *entries, stop, written);
}

std::optional<Entries> signedEntries(std::string_view manifest, std::string_view signature,
                                     std::string_view publicKey)
{
    // One empty result covers an unusable key, a bad signature and a malformed text; verify() is
    // the one that tells them apart.
    const auto key = Minisign::readPublicKey(publicKey);
    if (!key || !Minisign::verify(manifest, signature, *key)) return std::nullopt;
    return parse(manifest);
}

std::optional<Entries> signedEntriesOf(const std::string& bundle, std::string_view publicKey)
{
    const auto manifest = readSmallFile(bundle + "/" + std::string(manifestName));
    const auto signature = readSmallFile(bundle + "/" + std::string(signatureName));
    if (!manifest || !signature) return std::nullopt;
    return signedEntries(*manifest, *signature, publicKey);
}

} // namespace UpdateManifest
