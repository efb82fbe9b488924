/*
 * Writes log text as single lines to standard output or standard error. line() adds the prefix and
 * hands over to raw(), which cleans the text with oneLine(), adds the line feed and picks the
 * stream. oneLine() walks the bytes, using utf8Length() to tell whole characters from stray bytes.
 */
#include "main/common/Log.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace Log {

namespace {

// Repeats after a short write or an interrupting signal until all bytes are out. On any other
// error the rest of the line is dropped, as there is nowhere to report it.
void writeWhole(int fd, const std::string& bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// The length of the well-formed UTF-8 sequence at `p`, or 0.
std::size_t utf8Length(const unsigned char* p, std::size_t left)
{
    const unsigned c = p[0];
    auto cont = [&](std::size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // cont() must come first, since it also checks that p[1] exists. E0 followed by less than
        // A0 is an overlong form, and ED followed by A0 or more is a surrogate.
        if (!cont(1) || !cont(2) || (c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0)) return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // F0 followed by less than 90 is overlong; F4 followed by 90 or more lies past U+10FFFF.
        if (!cont(1) || !cont(2) || !cont(3) || (c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90)) return 0;
        return 4;
    }
    return 0;
}

void appendEscape(std::string& out, unsigned code)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u00";
    out.push_back(hex[code >> 4]);
    out.push_back(hex[code & 0xF]);
}

} // namespace

std::string oneLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned c = bytes[i];
        if (c < 0x80) {
            if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else if ((c < 0x20 && c != '\t') || c == 0x7F) appendEscape(out, c);
            else out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        const std::size_t n = utf8Length(bytes + i, text.size() - i);
        if (n == 0) {
            // A lone surrogate takes three bytes; one U+FFFD stands for all of them.
            const bool surrogate = c == 0xED && i + 2 < text.size() && (bytes[i + 1] & 0xE0) == 0xA0 &&
                                   (bytes[i + 2] & 0xC0) == 0x80;
            out += "\uFFFD";
            // Other bad input advances by one byte, so a valid character right after it is still
            // found.
            i += surrogate ? 3 : 1;
        } else if (n == 2 && c == 0xC2 && bytes[i + 1] < 0xA0) {
            // After a C2 lead the second byte equals the code point: C2 85 is U+0085.
            appendEscape(out, bytes[i + 1]); // C1 controls, U+0080 to U+009F
            i += 2;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

void raw(std::string_view text, bool error)
{
    std::string bytes = oneLine(text);
    // Added after oneLine(), which would have turned it into an escape.
    bytes.push_back('\n');
    if (error) {
        // One write call per line, so lines from the shell never interleave mid-line.
        writeWhole(STDERR_FILENO, bytes);
    } else {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
    }
}

void line(std::string_view message, bool error)
{
    std::string text = "[native] ";
    text.append(message);
    raw(text, error);
}

} // namespace Log
