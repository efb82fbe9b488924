#include "main/game/GameFiles.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "main/common/Environment.h"
#include "main/common/Text.h"

namespace GameFiles {

namespace {

bool allDigits(std::string_view text)
{
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The still-encoded path of a vesk://game URL (empty when the URL has none),
// or none for any other scheme or host. User and port are ignored, query and
// fragment cut off.
std::optional<std::string_view> gamePath(std::string_view url)
{
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || !Text::equalsIgnoringASCIICase(url.substr(0, colon), "vesk")) return std::nullopt;
    std::string_view rest = url.substr(colon + 1);
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);

    const auto authorityEnd = rest.find_first_of("/?#");
    std::string_view host = rest.substr(0, authorityEnd);
    if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    if (const auto portColon = host.find(':'); portColon != std::string_view::npos) {
        if (!allDigits(host.substr(portColon + 1))) return std::nullopt;
        host = host.substr(0, portColon);
    }
    if (!Text::equalsIgnoringASCIICase(host, "game")) return std::nullopt;

    if (authorityEnd == std::string_view::npos) return std::string_view();
    rest.remove_prefix(authorityEnd);
    return rest.substr(0, rest.find_first_of("?#"));
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX decoded. A malformed escape or a NUL byte (raw or encoded) refuses the
// whole path: no file name holds one, and a NUL would cut the path short at
// the system call.
std::optional<std::string> percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (c == '\0') return std::nullopt;
        out.push_back(c);
    }
    return out;
}

// An absolute path with empty and "." components dropped and each ".."
// removing the component before it (never above "/"). No trailing slash.
std::string lexicallyNormal(std::string_view absolute)
{
    std::vector<std::string_view> parts;
    while (!absolute.empty()) {
        const auto slash = absolute.find('/');
        const std::string_view part = absolute.substr(0, slash);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string_view::npos) break;
        absolute.remove_prefix(slash + 1);
    }
    if (parts.empty()) return "/";
    std::string out;
    for (const auto part : parts) {
        out.push_back('/');
        out.append(part);
    }
    return out;
}

// The game folder made absolute and normalised, then with every link resolved;
// "" for the file-system root, so that R + "/" is always the prefix to test.
std::optional<std::string> realRoot(const std::string& root)
{
    const std::string normal = lexicallyNormal(Environment::absolutePath(root));
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(normal.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    std::string out(real.get());
    while (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

} // namespace

std::optional<std::string> resolve(std::string_view url, const std::string& root)
{
    if (url.find('\0') != std::string_view::npos) return std::nullopt;
    const auto encoded = gamePath(url);
    if (!encoded) return std::nullopt;
    // Decoding comes first, so encoded dot segments are normalised like plain ones.
    auto path = percentDecoded(*encoded);
    if (!path) return std::nullopt;
    if (path->empty() || path->back() == '/' || encoded->ends_with('/')) {
        if (path->empty() || path->back() != '/') path->push_back('/');
        path->append("index.html");
    }

    const auto real = realRoot(root);
    if (!real) return std::nullopt;
    const std::string prefix = *real + "/";
    // Appended as components: a leading or doubled slash never restarts at "/".
    const std::string candidate = lexicallyNormal(prefix + *path);
    if (candidate.size() <= prefix.size() || !candidate.starts_with(prefix)) return std::nullopt;

    struct stat info {};
    if (::stat(candidate.c_str(), &info) != 0) return std::nullopt;
    if (!S_ISDIR(info.st_mode)) return candidate;
    std::string index = candidate + "/index.html";
    if (::stat(index.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
    return index;
}

} // namespace GameFiles
