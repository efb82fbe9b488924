/*
 * Fills in the response types: text becomes a body that owns its bytes, a span closes its
 * descriptor, and headers are looked up by name.
 */
#include "platform/Scheme.h"

#include <algorithm>
#include <cctype>
#include <unistd.h>

namespace platform {

Body Body::copyOf(std::string_view text)
{
    auto bytes = std::make_shared<std::string>(text);
    Body body;
    body.data = reinterpret_cast<const std::byte*>(bytes->data());
    body.size = bytes->size();
    // The string object stays put when its pointer moves, so `data` remains valid while any copy
    // of the body lives.
    body.owner = std::move(bytes);
    return body;
}

FileSpan::~FileSpan()
{
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> SchemeResponse::header(std::string_view name) const
{
    auto equal = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    };
    // With duplicate names the first one wins.
    for (const auto& [k, v] : headers)
        if (equal(k, name)) return v;
    return std::nullopt;
}

} // namespace platform
