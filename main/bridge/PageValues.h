#pragma once
// The shell's reading of what the page posts: work in proportion to the value
// as it arrived, however deep, wide, shared or cyclic, and no recursion on its
// depth.
#include <cstddef>
#include <optional>
#include <string>

#include "platform/PageValue.h"

namespace PageValues {

// Deeper values are refused: the shell's own JSON reader stops there too.
inline constexpr std::size_t maxDepth = 10000;

struct Json {
    std::optional<std::string> text; // as JSON.stringify writes the value
    std::string reason;              // why there is none
};

// An object or array as JSON text, or why not: a cycle, more than maxDepth
// levels, or text longer than `maxBytes` (an object shared by several members
// is written each time, so a few of them can stand for a huge text).
Json json(const platform::PageValue& value, std::size_t maxBytes);

// A string unchanged, undefined as nothing, anything else as its JSON text
// when it has one of at most `maxBytes`, else the engine's description.
std::string describe(const platform::PageValue& value, std::size_t maxBytes = 1 << 20);

} // namespace PageValues
