/*
 * Extracts a URL's scheme by character tests alone; a space or ASCII control character anywhere in
 * the text, even after the colon, rejects it.
 */
#include "main/Url.h"

namespace Url {

static bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<std::string> scheme(std::string_view text)
{
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return std::nullopt;
    }
    const auto colon = text.find(':');
    // An empty text has no colon, so text[0] is never read from it.
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return std::string(text.substr(0, colon));
}

} // namespace Url
