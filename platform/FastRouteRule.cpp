/*
 * Decides from a request's path and headers whether it goes to the file server or keeps its own
 * address. routes() tests the name first and touches the disk last; keepsAddress() looks at text
 * alone. Both read extensions through lowerExtension().
 */
#include "platform/FastRouteRule.h"

#include <sys/stat.h>
#include <algorithm>

namespace platform {

namespace {

bool leavesFolder(std::string_view path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        // Whole segments are compared, so "a..b/c" passes and "a/.." doesn't.
        const auto end = std::min(path.find('/', start), path.size());
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

std::string lowerExtension(std::string_view path)
{
    // Without a slash, rfind() gives npos and adding 1 wraps to 0, keeping the whole path.
    const auto name = path.substr(path.rfind('/') + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string out(name.substr(dot + 1));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isScript(std::string_view path)
{
    // A referrer may carry a query: "main.js?v=1.2" must give "js", not "2".
    const std::string extension = lowerExtension(path.substr(0, path.find_first_of("?#")));
    return extension == "js" || extension == "mjs" || extension == "cjs";
}

} // namespace

bool FastRouteRule::keepsAddress(std::string_view path, std::string_view accept, std::string_view referrer)
{
    return isScript(path) || accept.starts_with("text/html") || accept.starts_with("text/css") ||
           (!referrer.empty() && isScript(referrer));
}

bool FastRouteRule::routes(std::string_view path) const
{
    // A folder's index page is small, and ".." is left to the scheme's own
    // refusal: nothing outside the game folder is even looked at.
    if (path.empty() || path.back() == '/' || path.find('\0') != std::string_view::npos || leavesFolder(path))
        return false;
    const std::string extension = lowerExtension(path);
    if (!extension.empty() && std::find(mediaExtensions.begin(), mediaExtensions.end(), extension) != mediaExtensions.end())
        return true;
    // With an empty root, the path below would start at the file system's root.
    if (root.empty()) return false;
    struct stat info {};
    const std::string file = root + "/" + std::string(path);
    // A missing file or a folder isn't routed; exactly 1048576 bytes is.
    return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           static_cast<std::uint64_t>(info.st_size) >= largeFile;
}

} // namespace platform
