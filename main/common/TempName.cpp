/*
 * Makes a random version 4 UUID in upper-case hex from 16 random bytes.
 */
#include "main/common/TempName.h"

#include <array>
#include <cstdint>
#include <random>
#include <sys/random.h>

namespace TempName {

std::string uuid()
{
    std::array<std::uint8_t, 16> bytes{};
    if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        std::random_device device; // only if the call is refused (an old kernel's seccomp filter)
        for (auto& b : bytes) b = static_cast<std::uint8_t>(device());
    }
    // Keeps the low four bits and sets the high ones: 0xAB becomes 0x4B, so the third group starts
    // with 4.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(hex[bytes[i] >> 4]);
        text.push_back(hex[bytes[i] & 0xF]);
    }
    return text;
}

} // namespace TempName
