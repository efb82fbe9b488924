#pragma once
// Small URL helpers for the shell's own checks.
#include <optional>
#include <string>
#include <string_view>

namespace Url {

// The scheme of an absolute URL ("https" of "https://x"), as written; none when
// `text` has no valid scheme or contains blanks or control characters, which
// no well-formed URL does.
std::optional<std::string> scheme(std::string_view text);

// True when `text` is an absolute URL whose scheme is http or https, in any case:
// the only ones the updater fetches.
bool isWeb(std::string_view text);

} // namespace Url

namespace Url {

// True when `text` is a non-empty URI reference by RFC 3986: an absolute URL
// or a relative one, with only the characters the grammar allows where it
// allows them and every "%" starting an escape.
bool isReference(std::string_view text);

} // namespace Url
