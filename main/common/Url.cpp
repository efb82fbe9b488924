/*
 * Checks URL text by its characters alone, without decoding or fetching anything. scheme() finds
 * the name before the first colon, and both isWeb() and isReference() build on it. isReference()
 * cuts the text into fragment, query, scheme, authority and path, and tests each part against the
 * characters allowed there.
 */
#include "main/common/Url.h"

namespace Url {

// Plain ranges, unlike std::isalpha, do not depend on the locale and accept negative char values.
static bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<std::string> scheme(std::string_view text)
{
    for (char c : text) {
        // As a signed char, a byte from 0x80 up would be negative and count as a blank below.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return std::nullopt;
    }
    const auto colon = text.find(':');
    // The colon == 0 test also guarantees that text[0] exists.
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return std::string(text.substr(0, colon));
}

bool isWeb(std::string_view text)
{
    auto name = scheme(text);
    if (!name) return false;
    for (char& c : *name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // scheme() found a colon right after the name, so size() + 1 is within the text. "http:/x"
    // fails for want of the second slash.
    return (*name == "http" || *name == "https") && text.substr(name->size() + 1).starts_with("//");
}

} // namespace Url

namespace Url {

namespace {
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isUnreservedOrSubDelim(char c)
{
    return isAlpha(c) || isDigit(c) || std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Every character is one that `extra` or pchar allows, and every "%" starts an escape.
bool onlyAllowed(std::string_view part, std::string_view extra)
{
    for (std::size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        if (c == '%') {
            // Both digits must lie inside this part: "%2F" passes, "%2" at the end does not.
            if (i + 2 >= part.size() || !isHex(part[i + 1]) || !isHex(part[i + 2])) return false;
            i += 2;
        } else if (!isUnreservedOrSubDelim(c) && c != ':' && c != '@' && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Splits off user information, then the port, and checks what is left as the host. "u:p@h:80"
// gives "u:p", "80" and "h". An empty host or port passes, and a port is checked for digits, not
// for its range.
bool validAuthority(std::string_view authority)
{
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        if (!onlyAllowed(authority.substr(0, at), "") || authority.substr(0, at).find('@') != std::string_view::npos)
            return false;
        authority.remove_prefix(at + 1);
    }
    std::string_view port;
    // A bracketed address has colons of its own, so the port is sought only after the bracket:
    // "[::1]:8080" leaves ":8080".
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return false;
        for (char c : authority.substr(1, close - 1))
            if (!isHex(c) && c != ':' && c != '.' && !isUnreservedOrSubDelim(c)) return false;
        const auto rest = authority.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) return false;
        port = rest.empty() ? rest : rest.substr(1);
    } else {
        const auto colon = authority.rfind(':');
        // With no colon this is npos, and substr then takes the whole authority.
        const auto host = authority.substr(0, colon);
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
        if (host.find(':') != std::string_view::npos || host.find('@') != std::string_view::npos ||
            !onlyAllowed(host, ""))
            return false;
    }
    for (char c : port)
        if (!isDigit(c)) return false;
    return true;
}
} // namespace

bool isReference(std::string_view text)
{
    if (text.empty()) return false;
    std::string_view rest = text;
    // The fragment goes first because it may itself contain "?": in "a?b#c?d" the query is "b". A
    // second "#" is refused, being in neither set of allowed characters.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        if (!onlyAllowed(rest.substr(hash + 1), "/?")) return false;
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        if (!onlyAllowed(rest.substr(question + 1), "/?")) return false;
        rest = rest.substr(0, question);
    }
    // A colon before the first slash ends a scheme; a relative path may not have one there.
    if (const auto colon = rest.find(':'); colon != std::string_view::npos && colon < rest.find('/')) {
        if (!scheme(rest.substr(0, colon + 1))) return false;
        rest.remove_prefix(colon + 1);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        if (!validAuthority(rest.substr(0, slash))) return false;
        // substr would throw if given npos as its start, hence the separate case for a missing
        // path.
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    // An empty path passes, so "#top" alone is a valid reference.
    return onlyAllowed(rest, "/");
}

} // namespace Url
