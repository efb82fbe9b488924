/*
 * Turns version texts into number triples that compare piece by piece, and hashes a file. parse()
 * does the reading for both isNewer() and major(): it trims the text, cuts it at the dots and lets
 * pieceNumber() reduce each piece to a number, so odd input ends as zeros instead of an error.
 * sha256Of() stands apart, shares no state with them and reports failure through its return value.
 */
#include "main/update/Versions.h"
#include "main/common/FileDescriptor.h"
#include "main/update/Sha256.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <unistd.h>

namespace Versions {
namespace {

// Byte length of the white-space or line-break code point (UTF-8) that starts
// at `at`, or 0 when there is none.
std::size_t whitespaceAt(std::string_view text, std::size_t at)
{
    // Past the end this reads 0, which none of the tests below accept, so a sequence cut short at
    // the end of the text never counts as white space.
    const auto byte = [&](std::size_t i) -> unsigned {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    const unsigned b0 = byte(0);
    if (b0 == ' ' || (b0 >= '\t' && b0 <= '\r')) return 1;
    if (b0 == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2; // NEL, no-break space
    if (b0 == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;   // ogham space mark
    if (b0 == 0xE2 && byte(1) == 0x80) {
        const unsigned b2 = byte(2);
        // U+2000..U+200A, line and paragraph separators, narrow no-break space
        if ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) return 3;
    }
    if (b0 == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3; // medium mathematical space
    if (b0 == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3; // ideographic space
    return 0;
}

std::string_view trimWhitespace(std::string_view text)
{
    while (const std::size_t n = whitespaceAt(text, 0)) text.remove_prefix(n);
    for (;;) {
        std::size_t n = 0;
        // UTF-8 can't be measured backwards here, so each length is tried and must reach exactly
        // to the end. For a final E2 80 83, lengths 1 and 2 start on continuation bytes and give
        // 0; length 3 matches.
        for (std::size_t length = 1; length <= 3 && length <= text.size() && n == 0; ++length)
            if (whitespaceAt(text, text.size() - length) == length) n = length;
        if (n == 0) return text;
        text.remove_suffix(n);
    }
}

// The piece's digits, wherever they stand, as one decimal number; 0 when
// there are none or the number does not fit.
std::int64_t pieceNumber(std::string_view piece)
{
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (const char c : piece) {
        if (c < '0' || c > '9') continue;
        const int digit = c - '0';
        // Tested before multiplying, since signed overflow is undefined. With value
        // 922337203685477580, a next digit 7 still fits, while 8 lowers the limit to ...579 and
        // the piece reads 0.
        if (value > (max - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

Triple parse(std::string_view text)
{
    text = trimWhitespace(text);
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);

    Triple out{0, 0, 0};
    std::size_t start = 0;
    for (std::size_t index = 0; index < out.size(); ++index) {
        const std::size_t dot = text.find('.', start);
        out[index] = pieceNumber(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        // After a trailing dot, start equals the text's size; substr() accepts that and yields an
        // empty piece, so "1." reads 1, 0, 0.
        start = dot + 1;
    }
    return out;
}

bool isNewer(std::string_view candidate, std::string_view current)
{
    if (candidate.empty()) return false;
    // Arrays compare from the first element on, as numbers: "1.10" beats "1.9.5" because 10 > 9,
    // and equal triples are not newer.
    return parse(candidate) > parse(current);
}

std::int64_t major(std::string_view text)
{
    return parse(text)[0];
}

std::variant<std::string, SystemError> sha256Of(const std::string& path)
{
    constexpr std::size_t chunkSize = 1024 * 1024;

    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return SystemError::fromErrno(errno, "Could not open “" + path + "”");
    const FileDescriptor file(fd);
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL); // only a hint

    Sha256 hash;
    const auto chunk = std::make_unique_for_overwrite<unsigned char[]>(chunkSize);
    for (;;) {
        const ssize_t count = ::read(file.get(), chunk.get(), chunkSize);
        // A folder can be opened read-only, so it's refused here, by the first read.
        if (count < 0) {
            if (errno == EINTR) continue;
            return SystemError::fromErrno(errno, "Could not read “" + path + "”");
        }
        if (count == 0) break;
        hash.add(chunk.get(), static_cast<std::size_t>(count));
    }
    std::string text = hash.hex();
    if (text.empty()) return SystemError{0, "Could not compute SHA-256 of “" + path + "”"};
    return text;
}

} // namespace Versions
