/*
 * Finds the game folder and builds the address of the start page. The encoding depends on its
 * argument alone, while the wrapper below it reads the environment and keeps the finished text for
 * later callers.
 */
#include "main/game/GameFiles.h"

#include "main/app/Bundle.h"
#include "main/common/Environment.h"

namespace GameFiles {

std::string root()
{
    if (auto folder = Environment::folder("VESK_GAME_DIR")) return *folder;
    return Bundle::resources() + "/game";
}

namespace {

// RFC 3986 query characters: unreserved, sub-delims, ":", "@", "/", "?".
// "%" is not among them, so an already encoded value is encoded again.
bool isQueryCharacter(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '-': case '.': case '_': case '~':
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
    case ':': case '@': case '/': case '?':
        return true;
    default:
        return false;
    }
}

} // namespace

std::string indexURLFor(const std::optional<std::string>& query)
{
    std::string url = "vesk://game/index.html";
    if (!query || query->empty()) return url;
    static constexpr char hex[] = "0123456789ABCDEF";
    url.push_back('?');
    for (const char ch : *query) {
        const auto c = static_cast<unsigned char>(ch);
        if (isQueryCharacter(c)) {
            url.push_back(ch);
        } else {
            // Works byte by byte, so a space becomes "%20" and a two-byte UTF-8 character such as
            // 0xC3 0xA9 becomes "%C3%A9". The unsigned copy keeps both table indexes within 0 to
            // 15.
            url.push_back('%');
            url.push_back(hex[c >> 4]);
            url.push_back(hex[c & 0xF]);
        }
    }
    return url;
}

const std::string& indexURL()
{
    // The returned reference stays valid because the string is static; a later change of the
    // variable has no effect.
    static const std::string url = indexURLFor(Environment::value("VESK_START_QUERY"));
    return url;
}

} // namespace GameFiles
