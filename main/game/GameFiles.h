#pragma once
// The game folder, the start URL, and what a vesk:// URL names in that folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace GameFiles {

// VESK_GAME_DIR (tilde expanded, relative to the working directory), else the
// bundle's Resources/game. Read anew on every call; not checked for existence.
std::string root();

// "vesk://game/index.html", with VESK_START_QUERY appended as its query.
// Computed once per process.
const std::string& indexURL();

// The start URL for a given VESK_START_QUERY value (none or empty: no query).
std::string indexURLFor(const std::optional<std::string>& query);

// The file inside `root` that `url` names, or none. The result always lies
// strictly inside the real (link-resolved) root.
std::optional<std::string> resolve(std::string_view url, const std::string& root);

// The content type for a file extension (without the dot), case-insensitive.
std::string_view mimeType(std::string_view extension);

// The extensions served as audio/* or video/*, lower case without the dot.
std::vector<std::string> mediaExtensions();

// A half-open byte span, 0 <= lower < upper <= count.
struct Span {
    std::int64_t lower = 0;
    std::int64_t upper = 0;
    friend bool operator==(const Span&, const Span&) = default;
};

// The one span a "Range" header asks for in a file of `count` bytes, or none
// (serve the whole file).
std::optional<Span> parseRange(std::string_view header, std::int64_t count);

} // namespace GameFiles
