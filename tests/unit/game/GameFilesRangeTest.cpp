/*
 * Pins how GameFiles::parseRange turns a Range header and a file size into a half-open Span, or
 * into nothing when the header gives no usable range. A table against a 100-byte file covers
 * syntax, blanks and clamping. Two further tests take the size to its limits, where a careless sum
 * would overflow.
 */
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>

#include "main/game/GameFiles.h"

namespace {

using GameFiles::Span;

// The Span ends one past the last byte while the header names the last byte itself, so "bytes=0-9"
// becomes {0, 10}.
struct RangeCase {
    std::string header;
    std::optional<Span> expected;
};

TEST(GameFilesParseRange, HundredByteFile)
{
    // A suffix counts from the end: "-5" of 100 bytes gives {95, 100}, and "-500" is cut to the
    // whole file. An end that is no number, or is too big for 64 bits, leaves the range open, so
    // "10-x" gives {10, 100}; a bad start refuses it. Byte escapes stand in literals of their own
    // because a following "b" or "1" would be read as another hex digit.
    const RangeCase cases[] = {
        {"bytes=0-9", Span{0, 10}},
        {"bytes=90-", Span{90, 100}},
        {"bytes=-5", Span{95, 100}},
        {"bytes=200-", std::nullopt},
        {"bytes=100-", std::nullopt},
        {"bytes=99-", Span{99, 100}},
        {"bytes=0-999", Span{0, 100}},
        {"bytes=-500", Span{0, 100}},
        {"bytes=-100", Span{0, 100}},
        {"bytes=-0", std::nullopt},
        {"bytes=-", std::nullopt},
        {"bytes=50-10", std::nullopt},
        {"bytes=50-50", Span{50, 51}},
        {"bytes=10-x", Span{10, 100}},
        {"bytes=0-9,20-29", Span{0, 10}},
        {"bytes=,,0-9", Span{0, 10}},
        {" BYTES = 0-9", std::nullopt},
        {" Bytes=0 - 9 ", Span{0, 10}},
        {"\tbytes=\t3\t-\t4\t", Span{3, 5}},
        {"\xC2\xA0" "bytes=1-2" "\xE3\x80\x80", Span{1, 3}},
        {"\xE2\x80\x8A" "bytes=" "\xE2\x80\xAF" "1-2", Span{1, 3}},
        {"\nbytes=1-2", std::nullopt},
        {"bytes=1-2\r", Span{1, 100}}, // a line break is no blank, so "2\r" is no number
        {"bytes=+5-9", Span{5, 10}},
        {"bytes=5-+9", Span{5, 10}},
        {"bytes=-+5", Span{95, 100}},
        {"bytes=++5-9", std::nullopt},
        {"bytes=+-9", std::nullopt},
        {"bytes=1 0-20", std::nullopt},
        {"bytes=0x1-9", std::nullopt},
        {"bytes=1e1-20", std::nullopt},
        {"bytes=\xEF\xBC\x91-9", std::nullopt}, // a full-width digit one
        {"items=0-9", std::nullopt},
        {"bytes=1-2-3", std::nullopt},
        {"bytes=0", std::nullopt},
        {"bytes=", std::nullopt},
        {"bytes", std::nullopt},
        {"", std::nullopt},
        {"bytes=9223372036854775807-", std::nullopt},
        {"bytes=9223372036854775808-", std::nullopt},
        {"bytes=0-9223372036854775807", Span{0, 100}},
        {"bytes=0-99999999999999999999", Span{0, 100}},
        {"bytes=-9223372036854775807", Span{0, 100}},
        {"bytes=-9223372036854775808", std::nullopt},
        {"bytes=00000000000000000000000000007-8", Span{7, 9}},
    };
    for (const auto& c : cases) EXPECT_EQ(GameFiles::parseRange(c.header, 100), c.expected) << c.header;
}

TEST(GameFilesParseRange, EmptyFileNeverHasARange)
{
    // Without a byte to point at, even "bytes=0-" and "bytes=-5" give nothing.
    for (const char* header : {"bytes=0-9", "bytes=0-", "bytes=-5", "bytes=0-0", ""})
        EXPECT_EQ(GameFiles::parseRange(header, 0), std::nullopt) << header;
    EXPECT_EQ(GameFiles::parseRange("bytes=0-", -1), std::nullopt);
}

TEST(GameFilesParseRange, LargestFileSizes)
{
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    // The inner parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(GameFiles::parseRange("bytes=0-", max), (Span{0, max}));
    EXPECT_EQ(GameFiles::parseRange("bytes=-9223372036854775807", max), (Span{0, max}));
    // The last byte asked for equals the size, one past the real last byte. It has to be clamped
    // before one is added, since max + 1 does not fit in a signed 64-bit integer.
    EXPECT_EQ(GameFiles::parseRange("bytes=9223372036854775806-9223372036854775807", max), (Span{max - 1, max}));
}

} // namespace
