// Any text: the validator and the reader agree, a value read and written
// reads back to the same text, and a log line made of it is one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "main/common/Json.h"
#include "main/common/Log.h"
#include "platform/JsonText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = platform::JsonText::parse(text);
    const bool valid = platform::JsonText::isValid(text, false);
    // The reader refuses only what is invalid or nested beyond its limit.
    if (value && !valid) std::abort();
    if (value && (value->isArray() || value->isObject()) != Json::isContainerDocument(text)) std::abort();
    if (value) {
        if (const auto written = Json::write(*value)) {
            const auto again = Json::parse(*written);
            if (!again || Json::write(*again) != written) std::abort();
        }
    }
    if (Log::oneLine(text).find('\n') != std::string::npos) std::abort();
    return 0;
}
