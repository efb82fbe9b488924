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

// An object or array as JSON text, or why not: a cycle, a BigInt or a value of
// a kind not known here anywhere inside, more than maxDepth levels, or text
// longer than `maxBytes` (an object shared by several members is written each
// time, so a few of them can stand for a huge text). Undefined, functions and
// symbols are left out of objects and written as null in arrays.
Json json(const platform::PageValue& value, std::size_t maxBytes);

// A string unchanged, undefined as nothing, an object or array as its JSON
// text when it has one of at most `maxBytes`, anything else as the engine's
// String() writes it.
std::string describe(const platform::PageValue& value, std::size_t maxBytes = 1 << 20);

} // namespace PageValues
