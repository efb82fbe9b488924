#pragma once
// Reading and writing JSON text for the shell's JsonValue.
#include <optional>
#include <string>
#include <string_view>

#include "platform/JsonValue.h"

namespace Json {

// Strict RFC 8259 parse of a whole document (no comments, no trailing data).
// Any top-level value is accepted; callers decide what they require.
std::optional<JsonValue> parse(std::string_view text);

// True when `text` is valid JSON whose top level is an object or an array.
// Validates without building a value (about 250 MB/s on the build machine).
bool isContainerDocument(std::string_view text);

// Compact JSON text (no insignificant white space), members in their order.
// A forward slash is written as "\/" and control characters below U+0020 as
// escapes; other characters are copied unchanged. None when the value holds a
// number that is not finite.
std::optional<std::string> write(const JsonValue& value);

// The JSON string literal for `text`, with the escapes of write().
std::string quote(std::string_view text);

// JSON text made fit to embed in a script: U+2028 and U+2029, which JSON
// allows raw in strings and older JavaScript parsers do not, as escapes.
std::string asScript(std::string_view json);

// `text` with every lone surrogate kept from a "\uD83D"-style escape (three
// bytes that are not UTF-8) written as that escape again: inside a JSON string
// the meaning is the same, and the text becomes UTF-8.
std::string escapeLoneSurrogates(std::string_view text);

// A value as plain text: a string unchanged, numbers in decimal, true/false,
// null as "null", arrays and objects as compact JSON.
std::string describe(const JsonValue& value);

} // namespace Json
