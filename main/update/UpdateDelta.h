#pragma once
// Building the next version's bundle from the running one's files and the few
// files a release publishes one by one, named by their SHA-256 ("blobs").
// Everything here blocks and runs off the main thread.
//
// The release's index lists each blob once, one per line: its name (the
// digest, plus ".gz" when it is gzip-compressed) and its length in bytes. The
// index only says which name to fetch; a blob counts once its content, after
// decompression, has the manifest's size and digest.
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "main/update/UpdateManifest.h"

namespace UpdateDelta {

struct Blob {
    std::string name;       // as published: the digest, with ".gz" when compressed
    std::int64_t bytes = 0; // as published
    bool compressed = false;
    friend bool operator==(const Blob&, const Blob&) = default;
};

// By digest. None when a line is malformed or a digest appears twice.
using Index = std::map<std::string, Blob>;
std::optional<Index> parseIndex(std::string_view text);

// The digests of the files of `next` that `running` lists too, so that the
// running bundle may hold them (empty files are never fetched).
std::set<std::string> reusable(const UpdateManifest::Entries& running, const UpdateManifest::Entries& next);

// Creates the bundle `newApp` (its folder must not exist yet) with every folder
// of `next`, and copies into it each file whose digest `running` lists, from
// the running bundle at `currentApp`. Every copy is hashed; a copy that does
// not match (the running file was damaged) is dropped and its digest reported
// missing. Returns the digests still to fetch, or what failed. `written`, when
// given, gets the record of each file copied, for the check of the whole bundle.
std::variant<std::set<std::string>, std::string> reuse(const std::string& currentApp,
                                                       const UpdateManifest::Entries& running,
                                                       const UpdateManifest::Entries& next, const std::string& newApp,
                                                       const std::atomic<bool>* stop = nullptr,
                                                       UpdateManifest::WrittenFiles* written = nullptr);

// Finishes `newApp`: every file whose digest is in `fetched` from the blob
// `blobs`/<digest> (compressed as `index` says), the links, the folders' modes,
// and the manifest with its signature. None when done, otherwise what failed.
// `written` as for reuse().
std::optional<std::string> complete(const std::string& newApp, const UpdateManifest::Entries& next,
                                    const std::set<std::string>& fetched, const std::string& blobs, const Index& index,
                                    std::string_view manifest, std::string_view signature,
                                    const std::atomic<bool>* stop = nullptr,
                                    UpdateManifest::WrittenFiles* written = nullptr);

} // namespace UpdateDelta
