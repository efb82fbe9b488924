// Any text reads as three non-negative numbers, and "newer" is a strict order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "main/update/Versions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::int64_t number : Versions::parse(text))
        if (number < 0) std::abort();

    // The first half against the second: never newer both ways, never newer than itself.
    const std::string_view a = text.substr(0, size / 2), b = text.substr(size / 2);
    if (Versions::isNewer(a, b) && Versions::isNewer(b, a)) std::abort();
    if (Versions::isNewer(text, text)) std::abort();
    return 0;
}
