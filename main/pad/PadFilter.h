#pragma once
// Which pads the game sees, by the rules SDL applies to the variables Steam
// sets for a game it starts: its virtual pad stands for the physical pads the
// player set up in Steam, and those are listed to be ignored, so each pair of
// hands is one pad.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class PadFilter {
public:
    // SDL_GAMECONTROLLER_IGNORE_DEVICES: "0xVVVV/0xPPPP" pairs (vendor and
    // product ids) to leave out; SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT: when
    // it lists any, every pad not listed is left out instead. Either may name a
    // file to read the list from ("@/path"). SDL_GAMECONTROLLER_ALLOW_STEAM_VIRTUAL_GAMEPAD
    // keeps Steam's virtual pad whatever the lists say.
    static PadFilter fromEnvironment();
    PadFilter(std::string_view ignored, std::string_view allowedOnly, bool allowSteamVirtualPad);
    PadFilter() = default;

    bool admits(std::uint16_t vendor, std::uint16_t product) const;

    // The vendor/product pairs in a list as SDL reads one: every "0x" number,
    // taken two by two, whatever stands between them.
    static std::vector<std::uint32_t> parseList(std::string_view text);

    // Steam's virtual pad on Linux.
    static constexpr std::uint16_t steamVendor = 0x28de;
    static constexpr std::uint16_t steamVirtualProduct = 0x11ff;

private:
    std::vector<std::uint32_t> ignored_;
    std::vector<std::uint32_t> allowedOnly_;
    bool allowSteamVirtualPad_ = false;
};
