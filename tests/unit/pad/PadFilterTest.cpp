#include <fstream>
#include <gtest/gtest.h>

#include "main/pad/PadFilter.h"
#include "tests/double/ScopedEnvironment.h"
#include "tests/double/TempFolder.h"

namespace {
constexpr std::uint32_t pair(std::uint16_t vendor, std::uint16_t product)
{
    return std::uint32_t{vendor} << 16 | product;
}
} // namespace

TEST(PadFilter, ListsAreReadAsSdlReadsThem)
{
    const struct {
        const char* text;
        std::vector<std::uint32_t> pairs;
    } cases[] = {
        {"", {}},
        {"0x28de/0x1205", {pair(0x28de, 0x1205)}},
        {"0x28de/0x1205,0x045E/0x028E", {pair(0x28de, 0x1205), pair(0x045e, 0x028e)}},
        // Whatever stands between the numbers; an odd one out is dropped.
        {" 0x1 and 0x2;0x3", {pair(1, 2)}},
        // Only a lower-case prefix starts a number; beyond 16 bits the value is cut.
        {"0X28de/0x1205/0x12345", {pair(0x1205, 0x2345)}},
        {"0x/0x5", {pair(0, 5)}},
    };
    for (const auto& c : cases) EXPECT_EQ(PadFilter::parseList(c.text), c.pairs) << c.text;
}

TEST(PadFilter, SteamsRulesDecideWhichPadsShow)
{
    const std::uint16_t valve = 0x28de, deck = 0x1205, virtualPad = 0x11ff, ms = 0x045e, xbox = 0x028e;
    const struct {
        const char* ignored;
        const char* except;
        bool allowSteam;
        std::uint16_t vendor, product;
        bool admitted;
    } cases[] = {
        {"", "", false, valve, deck, true},
        // What Steam sets for a game on a Deck: the built-in controls stand behind its virtual pad.
        {"0x28de/0x1205", "", true, valve, deck, false},
        {"0x28de/0x1205", "", true, valve, virtualPad, true},
        {"0x28de/0x1205", "", true, ms, xbox, true},
        // Its virtual pad stays only when allowed.
        {"0x28de/0x11ff", "", false, valve, virtualPad, false},
        {"0x28de/0x11ff", "", true, valve, virtualPad, true},
        // An allow-list leaves out everything else, whatever the ignore list says.
        {"", "0x045e/0x028e", false, ms, xbox, true},
        {"", "0x045e/0x028e", false, valve, deck, false},
        {"0x045e/0x028e", "0x045e/0x028e", false, ms, xbox, true},
        {"", "0x045e/0x028e", true, valve, virtualPad, true},
        {"", "0x045e/0x028e", false, valve, virtualPad, false},
        // With no list, the flag changes nothing.
        {"", "", true, ms, xbox, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ignored) + " | " + c.except + " | " + (c.allowSteam ? "steam" : "-"));
        EXPECT_EQ(PadFilter(c.ignored, c.except, c.allowSteam).admits(c.vendor, c.product), c.admitted);
    }
}

TEST(PadFilter, ListMayComeFromAFile)
{
    TempFolder folder;
    const std::string path = folder.path() + "/ignored";
    std::ofstream(path) << "0x28de/0x1205\n";
    EXPECT_FALSE(PadFilter("@" + path, "", false).admits(0x28de, 0x1205));
    EXPECT_TRUE(PadFilter("@" + path, "", false).admits(0x045e, 0x028e));
    // A file that is not there lists nothing.
    EXPECT_TRUE(PadFilter("@" + path + ".missing", "", false).admits(0x28de, 0x1205));
}

TEST(PadFilter, ReadsSteamsVariables)
{
    ScopedEnvironment ignored("SDL_GAMECONTROLLER_IGNORE_DEVICES", "0x28de/0x1205,0x28de/0x11ff");
    ScopedEnvironment except("SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT", nullptr);
    // SDL's reading of a boolean: "0" and "false" in any case are off, anything else on.
    const struct {
        const char* value;
        bool on;
    } flags[] = {{nullptr, false}, {"", false}, {"0", false}, {"false", false}, {"FALSE", false},
                 {"1", true},      {"yes", true}, {"true", true}};
    for (const auto& f : flags) {
        ScopedEnvironment allow("SDL_GAMECONTROLLER_ALLOW_STEAM_VIRTUAL_GAMEPAD", f.value);
        const auto filter = PadFilter::fromEnvironment();
        EXPECT_FALSE(filter.admits(0x28de, 0x1205)) << (f.value ? f.value : "unset");
        EXPECT_EQ(filter.admits(0x28de, 0x11ff), f.on) << (f.value ? f.value : "unset");
    }
}
