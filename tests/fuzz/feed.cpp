// Any bytes that parse as JSON read into a feed or into none, never a crash,
// and a feed always keeps the record's promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "main/common/Json.h"
#include "main/update/UpdateFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto json = Json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!json) return 0;
    const auto feed = UpdateFeed::fromJson(*json);
    if (!feed) return 0;
    for (const char c : feed->sha256)
        if (c >= 'A' && c <= 'Z') std::abort();
    for (const auto& note : feed->notes)
        if (note.empty()) std::abort();
    return 0;
}
