/*
 * Runs a program through platform::Processes and passes on its status, dropping output that is not
 * valid UTF-8.
 */
#include "main/update/Shell.h"

namespace Shell {

bool validUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        const unsigned b0 = byte(i);
        std::size_t length;
        unsigned min;
        if (b0 < 0x80) {
            ++i;
            continue;
        } else if ((b0 & 0xE0) == 0xC0) {
            length = 2, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            length = 3, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            length = 4, min = 0x10000;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        // Keeps the payload bits of the lead byte: for three bytes the mask is 0x7F >> 3 = 0x0F,
        // so E2 82 AC builds 0x2, 0x82, then 0x20AC.
        unsigned code = b0 & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) return false;
            code = (code << 6) | (byte(i + k) & 0x3F);
        }
        // `min` refuses overlong forms such as C0 80, which would decode to 0; surrogates and
        // codes past U+10FFFF are not characters either.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

Result run(platform::Processes& processes, const std::string& path, const std::vector<std::string>& arguments)
{
    auto result = processes.run(path, arguments);
    if (!validUtf8(result.output)) result.output.clear();
    return Result{result.status, std::move(result.output)};
}

} // namespace Shell
