/*
 * Turns a Range header into at most one half-open byte span of a file. The header is trimmed and
 * lower-cased, its first non-empty range is split at the dash, and each side is trimmed and parsed
 * as a number. Whatever cannot be used gives no span rather than an error.
 */
#include "main/game/GameFiles.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace GameFiles {

namespace {

// Length of the blank (tab or a Unicode space separator, UTF-8 encoded) that
// starts `text`, or 0.
std::size_t blankAtStart(std::string_view text)
{
    if (text.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 == ' ' || b0 == '\t') return 1;
    if (text.size() >= 2 && b0 == 0xC2 && static_cast<unsigned char>(text[1]) == 0xA0) return 2; // U+00A0
    if (text.size() < 3) return 0;
    const auto b1 = static_cast<unsigned char>(text[1]);
    const auto b2 = static_cast<unsigned char>(text[2]);
    if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;                 // U+1680
    if (b0 == 0xE2 && b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xAF)) return 3; // U+2000..U+200A, U+202F
    if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;                 // U+205F
    if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;                 // U+3000
    return 0;
}

// Tries the last one, two and three bytes. The blank must fill the whole tail: for " x" the
// two-byte tail starts with a blank of length 1, not 2, so nothing is cut.
std::size_t blankAtEnd(std::string_view text)
{
    for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n)
        if (blankAtStart(text.substr(text.size() - n)) == n) return n;
    return 0;
}

std::string_view trimBlanks(std::string_view text)
{
    while (std::size_t n = blankAtStart(text)) text.remove_prefix(n);
    while (std::size_t n = blankAtEnd(text)) text.remove_suffix(n);
    return text;
}

// An optional "+", then one or more ASCII digits, fitting a signed 64-bit integer.
std::optional<std::int64_t> number(std::string_view text)
{
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Tests before multiplying, since signed overflow is undefined. With 922337203685477580
        // read so far, a 7 still fits and gives the maximum, while an 8 is refused.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

std::optional<Span> parseRange(std::string_view header, std::int64_t count)
{
    // Only ASCII letters matter below ("bytes=" and digits), and no non-ASCII
    // character lower-cases to one of them, so ASCII lower-casing suffices.
    std::string value(trimBlanks(header));
    for (char& c : value)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');

    constexpr std::string_view unit = "bytes=";
    // An empty file has no valid span, because lower must be below upper and upper at most count.
    if (!std::string_view(value).starts_with(unit) || count <= 0) return std::nullopt;

    // The first non-empty comma-separated range; the others are ignored.
    std::string_view rest = std::string_view(value).substr(unit.size());
    std::string_view first;
    // "bytes=,,0-4" skips the two empty pieces and takes "0-4".
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        if (!piece.empty()) {
            first = piece;
            break;
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }

    const auto dash = first.find('-');
    // Exactly one dash is required, so "5--1" gives no span, nor does a header with no range at
    // all.
    if (dash == std::string_view::npos || first.find('-', dash + 1) != std::string_view::npos) return std::nullopt;
    const std::string_view startText = trimBlanks(first.substr(0, dash));
    const std::string_view endText = trimBlanks(first.substr(dash + 1));

    // With no start, the number is a length counted from the end: "-500" of 2000 bytes gives 1500
    // to 2000, and "-5000" is clamped to the whole file.
    if (startText.empty()) {
        const auto suffix = number(endText);
        if (!suffix || *suffix <= 0) return std::nullopt;
        return Span{std::max<std::int64_t>(count - *suffix, 0), count};
    }

    const auto start = number(startText);
    if (!start || *start >= count) return std::nullopt;
    std::int64_t end = count - 1;
    // An end that is empty or too large for 64 bits keeps the last byte, so "10-" runs to the end
    // of the file.
    if (const auto last = number(endText)) end = std::min(*last, count - 1);
    if (end < *start) return std::nullopt;
    // The header's end is inclusive and the span's is not: "0-99" of 1000 bytes becomes 0 to 100.
    return Span{*start, end + 1};
}

} // namespace GameFiles
