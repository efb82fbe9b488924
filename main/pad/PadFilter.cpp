#include "main/pad/PadFilter.h"

#include <algorithm>
#include <cctype>

#include "main/common/Environment.h"
#include "main/common/FileRead.h"

namespace {

std::uint32_t pair(std::uint16_t vendor, std::uint16_t product)
{
    return static_cast<std::uint32_t>(vendor) << 16 | product;
}

// A hint's list, or the file it names with a leading '@'. A file that cannot
// be read lists nothing, as with SDL.
std::string listText(std::string_view hint)
{
    if (hint.empty() || hint.front() != '@') return std::string(hint);
    // Far more than any list of devices; a FIFO or a failing read lists nothing too.
    constexpr std::size_t limit = 16 << 20;
    return FileRead::ifReadable(std::string(hint.substr(1)), limit).value_or(std::string());
}

// SDL's reading of a boolean hint: unset or empty is the default, "0" and
// "false" (any case) are false, anything else is true.
bool hintFlag(const char* name)
{
    const auto value = Environment::value(name);
    if (!value || value->empty()) return false;
    if ((*value)[0] == '0') return false;
    std::string lower = *value;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower != "false";
}

} // namespace

std::vector<std::uint32_t> PadFilter::parseList(std::string_view text)
{
    // strtol from "0x" on: hexadecimal digits until the first other character,
    // an overflow saturating, the value then cut to 16 bits.
    std::vector<std::uint32_t> out;
    auto next = [&text](std::size_t& at, std::uint16_t& value) {
        const std::size_t start = text.find("0x", at);
        if (start == std::string_view::npos) return false;
        std::size_t end = start + 2;
        std::uint64_t number = 0;
        constexpr std::uint64_t saturated = 0x7fffffffffffffffULL;
        while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[end])));
            const auto digit = static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
            number = number > (saturated - digit) / 16 ? saturated : number * 16 + digit;
            ++end;
        }
        // "0x" with no digit after it reads as 0 and stops after the "0".
        at = end > start + 2 ? end : start + 1;
        value = static_cast<std::uint16_t>(number);
        return true;
    };
    std::size_t at = 0;
    for (;;) {
        std::uint16_t vendor = 0, product = 0;
        if (!next(at, vendor) || !next(at, product)) break;
        out.push_back(pair(vendor, product));
    }
    return out;
}

PadFilter::PadFilter(std::string_view ignored, std::string_view allowedOnly, bool allowSteamVirtualPad)
    : ignored_(parseList(listText(ignored)))
    , allowedOnly_(parseList(listText(allowedOnly)))
    , allowSteamVirtualPad_(allowSteamVirtualPad)
{
}

PadFilter PadFilter::fromEnvironment()
{
    return PadFilter(Environment::value("SDL_GAMECONTROLLER_IGNORE_DEVICES").value_or(""),
                     Environment::value("SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT").value_or(""),
                     hintFlag("SDL_GAMECONTROLLER_ALLOW_STEAM_VIRTUAL_GAMEPAD"));
}

bool PadFilter::admits(std::uint16_t vendor, std::uint16_t product) const
{
    if (ignored_.empty() && allowedOnly_.empty()) return true;
    if (allowSteamVirtualPad_ && vendor == steamVendor && product == steamVirtualProduct) return true;
    const std::uint32_t id = pair(vendor, product);
    if (!allowedOnly_.empty()) return std::find(allowedOnly_.begin(), allowedOnly_.end(), id) != allowedOnly_.end();
    return std::find(ignored_.begin(), ignored_.end(), id) == ignored_.end();
}
