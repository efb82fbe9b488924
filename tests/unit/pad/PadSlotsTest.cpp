/*
 * Feeds lists of connected pads and their readings to PadSlots::update and checks the JSON it
 * returns for the page. The slots object remembers what it last told, so a call yields only the
 * differences, or nullopt when there are none, and each expectation depends on the calls before
 * it. The last argument says whether the app is in front; when false, readings are ignored and
 * pads show as at rest.
 */
#include <gtest/gtest.h>

#include "main/common/Json.h"
#include "main/pad/PadSlots.h"

namespace {

platform::PadInfo pad(std::uint32_t id, std::string name = "Pad", std::uint16_t vendor = 0x1234,
                      std::uint16_t product = 0x5678)
{
    return {id, std::move(name), vendor, product, false, false};
}

// The update as (slot, key, what) triples: "gone", "arrived" or "state".
std::vector<std::string> summary(const std::optional<std::string>& update)
{
    // No update becomes an empty list, while text that does not parse as an array becomes an entry
    // of its own, so a mismatch prints the offending text.
    std::vector<std::string> out;
    if (!update) return out;
    const auto value = Json::parse(*update);
    if (!value || !value->isArray()) return {"not an array: " + *update};
    for (const auto& entry : value->asArray()) {
        const auto* i = entry.find("i");
        const auto* k = entry.find("k");
        const char* what = entry.find("gone") ? "gone" : entry.find("id") ? "arrived" : "state";
        out.push_back(std::to_string(i->asInteger()) + ":" + std::to_string(k->asInteger()) + " " + what);
    }
    return out;
}

using Strings = std::vector<std::string>;

} // namespace

TEST(PadSlots, AnArrivalTellsEverythingOnce)
{
    PadSlots slots;
    platform::PadInfo first = pad(7, "Xbox 360 Controller", 0x045e, 0x028e);
    first.rumble = true;
    first.triggerRumble = true;
    platform::PadReading reading;
    reading.id = 7;
    reading.buttons = platform::padBit(platform::PadButton::south);
    // The first four values are the sticks and give the list under a; the fifth is the left
    // trigger, which the page sees as button 6. With south as button 0, the masks p and t are both
    // 1 + 64 = 65.
    reading.axes = {-32768, 0, 0, 32767, 32767, 0};
    EXPECT_EQ(slots.update({first}, {reading}, true),
              "[{\"i\":0,\"k\":7,\"id\":\"Xbox 360 Controller (STANDARD GAMEPAD Vendor: 045e Product: 028e)\","
              "\"fx\":[\"dual-rumble\",\"trigger-rumble\"],\"b\":[1,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0],\"p\":65,"
              "\"t\":65,\"a\":[-1,0,0,1]}]");
    // Nothing new, nothing to tell.
    EXPECT_EQ(slots.update({first}, {reading}, true), std::nullopt);
    // One changed axis is enough for an entry, but a short one: without the id field it counts as
    // state, not as an arrival.
    reading.axes[0] = 1;
    EXPECT_EQ(summary(slots.update({first}, {reading}, true)), Strings{"0:7 state"});
}

TEST(PadSlots, SlotsFollowTheBrowsersRules)
{
    PadSlots slots;
    const auto a = pad(1), b = pad(2), c = pad(3);
    EXPECT_EQ(summary(slots.update({a, b}, {}, true)), (Strings{"0:1 arrived", "1:2 arrived"}));
    // A pad that goes leaves its slot empty; the others keep theirs.
    EXPECT_EQ(summary(slots.update({b}, {}, true)), Strings{"0:1 gone"});
    // A newcomer takes the lowest free slot.
    EXPECT_EQ(summary(slots.update({b, c}, {}, true)), Strings{"0:3 arrived"});
    // Up to eight show; a ninth waits for a slot and gets it in the update
    // that frees one, after that slot's leaving.
    std::vector<platform::PadInfo> many{b, c};
    // Seven more pads make nine. Pad 3 holds slot 0 and pad 2 slot 1, so pads 10 to 15 fill slots
    // 2 to 7, giving six entries, and pad 16 is left over. Erasing the first element then removes
    // pad 2, which frees slot 1.
    for (std::uint32_t id = 10; id < 17; ++id) many.push_back(pad(id));
    EXPECT_EQ(summary(slots.update(many, {}, true)).size(), 6u);
    EXPECT_EQ(slots.find(16), nullptr);
    many.erase(many.begin());
    EXPECT_EQ(summary(slots.update(many, {}, true)), (Strings{"1:2 gone", "1:16 arrived"}));
    EXPECT_NE(slots.find(16), nullptr);
    EXPECT_EQ(slots.find(2), nullptr);
}

TEST(PadSlots, InTheBackgroundPadsReadUntouched)
{
    PadSlots slots;
    platform::PadReading held;
    held.id = 1;
    held.buttons = platform::padBit(platform::PadButton::east);
    held.axes[0] = 20000;
    EXPECT_EQ(summary(slots.update({pad(1)}, {held}, true)), Strings{"0:1 arrived"});
    const auto rest = slots.update({pad(1)}, {}, false);
    ASSERT_TRUE(rest);
    EXPECT_NE(rest->find("\"p\":0,\"t\":0,\"a\":[0,0,0,0]"), std::string::npos) << *rest;
    EXPECT_EQ(slots.update({pad(1)}, {held}, false), std::nullopt);
}

TEST(PadSlots, IgnoredPadsNeverShow)
{
    PadSlots slots(PadFilter("0x28de/0x1205", "", true));
    const auto deck = pad(1, "Steam Deck", 0x28de, 0x1205);
    const auto steam = pad(2, "Steam Virtual Gamepad", 0x28de, 0x11ff);
    EXPECT_EQ(slots.update({deck}, {}, true), std::nullopt);
    EXPECT_FALSE(slots.anyPad());
    // The ignored pad takes up no slot: although it comes first in the list, the second pad gets
    // slot 0.
    EXPECT_EQ(summary(slots.update({deck, steam}, {}, true)), Strings{"0:2 arrived"});
    EXPECT_TRUE(slots.anyPad());
    EXPECT_EQ(slots.find(1), nullptr);
}

TEST(PadSlots, ANewPageIsToldEverythingAgain)
{
    PadSlots slots;
    EXPECT_EQ(summary(slots.update({pad(1), pad(2)}, {}, true)), (Strings{"0:1 arrived", "1:2 arrived"}));
    // This only forgets what was told, not who sits where, so the next update repeats the arrivals
    // with the same slots.
    slots.resend();
    EXPECT_EQ(summary(slots.update({pad(1), pad(2)}, {}, true)), (Strings{"0:1 arrived", "1:2 arrived"}));
}

TEST(PadSlots, IdsAsChromiumWritesThem)
{
    EXPECT_EQ(PadSlots::gamepadId(pad(1, "PS4 Controller", 0x054c, 0x09cc)),
              "PS4 Controller (STANDARD GAMEPAD Vendor: 054c Product: 09cc)");
    // With vendor and product both zero, that part of the text is left out instead of being
    // written as 0000.
    EXPECT_EQ(PadSlots::gamepadId(pad(1, "Virtual Controller", 0, 0)), "Virtual Controller (STANDARD GAMEPAD)");
    // A device's name that is not UTF-8.
    EXPECT_EQ(PadSlots::gamepadId(pad(1, "Pad\xff\xc3", 0, 0)), "Pad\xEF\xBF\xBD\xEF\xBF\xBD (STANDARD GAMEPAD)");
}

TEST(PadSlots, NamesCannotBreakTheScript)
{
    PadSlots slots;
    // The quote and the backslash would end or alter the string inside the evaluated script.
    // U+2028 counts as a line break in older JavaScript string literals, so it must leave as an
    // escape.
    const auto update = slots.update({pad(1, "a\"b\\c\u2028d")}, {}, true);
    ASSERT_TRUE(update);
    EXPECT_NE(update->find("a\\\"b\\\\c\\u2028d"), std::string::npos) << *update;
}
