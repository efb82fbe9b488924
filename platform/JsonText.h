#pragma once
// JSON text to the shell's JsonValue, read as the page's JSON.parse reads it:
// unpaired surrogate escapes are kept (as their three-byte generalised UTF-8
// form), numbers beyond the double range become infinite or zero, and nesting
// costs heap, never stack.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/JsonValue.h"

namespace platform::JsonText {

// Deeper values are refused: the shell's own work on a value recurses.
inline constexpr std::size_t maxValueDepth = 10000;

// The value of a whole RFC 8259 document (no comments, no trailing data), or
// none with the reason in `error` when given.
std::optional<JsonValue> parse(std::string_view text, std::string* error = nullptr,
                               std::size_t maxDepth = maxValueDepth);

// True when `text` is a valid document (an object or array at the top level
// when `containerOnly`), at any nesting depth; raw bytes must be UTF-8.
bool isValid(std::string_view text, bool containerOnly);

} // namespace platform::JsonText
