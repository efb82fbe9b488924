#pragma once
// The signed list of everything in an application bundle, and the check of a
// bundle against it.
//
// The manifest is the file "manifest" at the bundle's top level: the line
// "korrowan-manifest 1", then one line per entry, fields separated by tabs:
//   d  mode  -     -       path     folder
//   f  mode  size  sha256  path     regular file
//   l  -     -     target  path     symbolic link
// with the mode in octal and the path relative to the bundle. "manifest.minisig"
// beside it is its minisign signature; neither file is listed.
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace UpdateManifest {

inline constexpr std::string_view manifestName = "manifest";
inline constexpr std::string_view signatureName = "manifest.minisig";
// The maker's minisign public key inside the running bundle.
inline constexpr std::string_view publicKeyName = "update-key.pub";

struct Entry {
    char type = 'f';       // 'd', 'f' or 'l'
    unsigned mode = 0;     // permission bits; 0 for links
    std::int64_t size = 0; // files only
    std::string value;     // a file's SHA-256 or a link's target
    friend bool operator==(const Entry&, const Entry&) = default;
};

using Entries = std::map<std::string, Entry>;

// A file whose digest was taken from the very bytes written into it, as they
// were written. The check of a bundle takes that digest instead of reading the
// file again while the path still holds that file, untouched since: the same
// file, size and change time.
struct Written {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, changedSeconds = 0, changedNanoseconds = 0;
    std::string digest;
};
// By path relative to the bundle.
using WrittenFiles = std::map<std::string, Written>;
// The record of the open file `fd` holding content with `digest`; none when
// its status is unreadable.
std::optional<Written> written(int fd, std::string digest);
// True when the open file `fd` is still the file `record` describes.
bool holds(const Written& record, int fd);

// None when the text is malformed, repeats a path, names a path that could
// leave the bundle, or lists a link that leads outside it.
std::optional<Entries> parse(std::string_view text);

// True when `path`, resolved inside the bundle the way the kernel would,
// following every link that `entries` lists, stays inside the bundle: no
// absolute target, no climbing above the top, no loop.
bool resolvesInside(const Entries& entries, std::string_view path);

// What differs between the bundle's content and `entries` (first difference
// found), or none when they match exactly.
// A raised `stop` ends the walk early with "stopped".
// Files in `written` are not read again (see Written).
std::optional<std::string> compare(const std::string& bundle, const Entries& entries,
                                   const std::atomic<bool>* stop = nullptr, const WrittenFiles* written = nullptr);

// Checks the bundle's manifest signature against the minisign public key
// `publicKey`, then the bundle against its manifest. None when all is well,
// otherwise what failed.
std::optional<std::string> verify(const std::string& bundle, std::string_view publicKey,
                                  const std::atomic<bool>* stop = nullptr, const WrittenFiles* written = nullptr);

// The entries of `manifest` when `signature` signs it with `publicKey`; none
// when the key, the signature or the text is not usable.
std::optional<Entries> signedEntries(std::string_view manifest, std::string_view signature,
                                     std::string_view publicKey);

// The same for the manifest inside `bundle`; the bundle's files are not read.
std::optional<Entries> signedEntriesOf(const std::string& bundle, std::string_view publicKey);

} // namespace UpdateManifest
