// Any header and file length give no span or one with 0 <= lower < upper <= count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "main/game/GameFiles.h"

// Input: 8 bytes of file length (little-endian, any value), then the header.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::uint64_t raw = 0;
    const std::size_t lengthBytes = size < 8 ? size : 8;
    for (std::size_t i = 0; i < lengthBytes; ++i) raw |= static_cast<std::uint64_t>(data[i]) << (8 * i);
    std::int64_t count = 0;
    std::memcpy(&count, &raw, sizeof count);
    const std::string_view header(reinterpret_cast<const char*>(data + lengthBytes), size - lengthBytes);

    const auto span = GameFiles::parseRange(header, count);
    if (span && !(0 <= span->lower && span->lower < span->upper && span->upper <= count)) std::abort();
    return 0;
}
