/*
 * Checks how GameFiles::mimeType turns a bare file extension into a content type, using one table
 * of ordinary and odd spellings with the exact string expected for each.
 */
#include <gtest/gtest.h>
#include <string_view>

#include "main/game/GameFiles.h"

namespace {

TEST(GameFilesMimeType, EveryRowAndTheFallback)
{
    // Letter case does not matter, so "HtM" gives the same type as "html", and the text types
    // carry a charset while images, fonts and audio do not. The last rows pin exact matching: a
    // leading dot, a trailing space, a prefix such as "j" or an extra digit as in "woff22" gives
    // the octet-stream fallback, as does an empty extension.
    const struct {
        std::string_view extension;
        std::string_view type;
    } cases[] = {
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"HTML", "text/html; charset=utf-8"},
        {"HtM", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json; charset=utf-8"},
        {"map", "application/json; charset=utf-8"},
        {"txt", "text/plain; charset=utf-8"},
        {"md", "text/plain; charset=utf-8"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"ico", "image/x-icon"},
        {"woff2", "font/woff2"},
        {"woff", "font/woff"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"wav", "audio/wav"},
        {"mp3", "audio/mpeg"},
        {"MP3", "audio/mpeg"},
        {"ogg", "audio/ogg"},
        {"oga", "audio/ogg"},
        {"m4a", "audio/mp4"},
        {"aac", "audio/mp4"},
        {"mp4", "video/mp4"},
        {"webm", "video/webm"},
        {"wasm", "application/wasm"},
        {"glb", "model/gltf-binary"},
        {"gltf", "model/gltf+json"},
        {"GLTF", "model/gltf+json"},
        {"", "application/octet-stream"},
        {"bin", "application/octet-stream"},
        {"js ", "application/octet-stream"},
        {".js", "application/octet-stream"},
        {"j", "application/octet-stream"},
        {"woff22", "application/octet-stream"},
        {"\xE2\x84\xAA" "tml", "application/octet-stream"},
    };
    // The extension is streamed into the failure message because the rows share one expectation
    // and could not be told apart otherwise.
    for (const auto& c : cases) EXPECT_EQ(GameFiles::mimeType(c.extension), c.type) << c.extension;
}

} // namespace
