#pragma once
// Which vesk://game/ requests the web-process extension sends to the loopback
// file server. Decided per request from the request alone, so nothing walks
// the game folder at start and files added later follow the same rule.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct FastRouteRule {
    // From this size a whole file loads faster from the server than in the
    // scheme reader's 8 KiB pieces.
    static constexpr std::uint64_t largeFile = 1024 * 1024;

    std::string root; // the game folder, absolute
    // Extensions served as audio/* or video/*, lower case without the dot:
    // the engine's media player can only load those over http.
    std::vector<std::string> mediaExtensions;

    // The request header that carries the server's secret: in no address the
    // page can read, and only the web-process extension sets it.
    static constexpr const char* keyHeader = "Vesk-File-Key";

    // `path`: the request's path after "vesk://game/", percent-decoded, without
    // query or fragment. Media go by their name; anything else by its size,
    // which costs one stat and only for the file being asked for.
    bool routes(std::string_view path) const;

    // Loads whose address the engine itself hands to the page stay on vesk://,
    // whatever their size: scripts (their errors, stacks and module URLs are
    // named after it; errors from another origin are muted), documents and
    // style sheets (the base of what they name), and a worker's requests (the
    // page's own fetch() and XMLHttpRequest are told the vesk:// address by
    // the page script; a worker's are not). `accept` and `referrer` are the
    // request's headers, empty when absent.
    static bool keepsAddress(std::string_view path, std::string_view accept, std::string_view referrer);
};

} // namespace platform
