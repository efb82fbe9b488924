/*
 * Maps file extensions to content types from one constant table. The lookup scans the rows and
 * falls back to a generic binary type, and the list of media extensions is filtered from the same
 * rows, so a new audio or video row reaches both without a second edit.
 */
#include "main/game/GameFiles.h"

#include <array>
#include <string>
#include <vector>

#include "main/common/Text.h"

namespace GameFiles {

namespace {

struct MimeRow {
    std::string_view first;
    std::string_view second; // empty when the row has one extension
    std::string_view type;
};

// The row count is part of the type, so change it when adding or removing a row. Entries must be
// lower case without a dot and at most 8 characters, or the lookup cannot reach them. The types
// are string literals, so the views handed out stay valid for the whole run.
constexpr std::array<MimeRow, 24> mimeTable{{
    {"html", "htm", "text/html; charset=utf-8"},
    {"js", "mjs", "text/javascript; charset=utf-8"},
    {"css", "", "text/css; charset=utf-8"},
    {"json", "map", "application/json; charset=utf-8"},
    {"txt", "md", "text/plain; charset=utf-8"},
    {"png", "", "image/png"},
    {"jpg", "jpeg", "image/jpeg"},
    {"gif", "", "image/gif"},
    {"webp", "", "image/webp"},
    {"svg", "", "image/svg+xml"},
    {"ico", "", "image/x-icon"},
    {"woff2", "", "font/woff2"},
    {"woff", "", "font/woff"},
    {"ttf", "", "font/ttf"},
    {"otf", "", "font/otf"},
    {"wav", "", "audio/wav"},
    {"mp3", "", "audio/mpeg"},
    {"ogg", "oga", "audio/ogg"},
    {"m4a", "aac", "audio/mp4"},
    {"mp4", "", "video/mp4"},
    {"webm", "", "video/webm"},
    {"wasm", "", "application/wasm"},
    {"glb", "", "model/gltf-binary"},
    {"gltf", "", "model/gltf+json"},
}};

constexpr std::string_view fallbackType = "application/octet-stream";

} // namespace

std::string_view mimeType(std::string_view extension)
{
    // Every listed extension is short ASCII; anything longer, or with a
    // non-ASCII byte, cannot match, so ASCII lower-casing is enough.
    if (extension.empty() || extension.size() > 8) return fallbackType;
    const std::string lower = Text::lowerASCII(extension);
    for (const auto& row : mimeTable)
        if (lower == row.first || (!row.second.empty() && lower == row.second)) return row.type;
    return fallbackType;
}

std::vector<std::string> mediaExtensions()
{
    std::vector<std::string> out;
    for (const auto& row : mimeTable) {
        // Selection goes by the type's prefix, so the "ogg" row yields both "ogg" and "oga", in
        // table order.
        if (!row.type.starts_with("audio/") && !row.type.starts_with("video/")) continue;
        out.emplace_back(row.first);
        if (!row.second.empty()) out.emplace_back(row.second);
    }
    return out;
}

} // namespace GameFiles
