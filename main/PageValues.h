#pragma once
// The shell's reading of what the page posts: bounded work for any value,
// however deep, wide, shared or cyclic, and no recursion on its depth.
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
// levels, or more than `maxValues` values (shared ones counted each time
// they are written, so the text's size is bounded too).
Json json(const platform::PageValue& value, std::size_t maxValues);

// A string unchanged, undefined as nothing, anything else as its JSON text
// when it has one within `maxValues` values, else the engine's description.
std::string describe(const platform::PageValue& value, std::size_t maxValues = 1 << 16);

} // namespace PageValues
