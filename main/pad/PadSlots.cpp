/*
 * Keeps connected pads in numbered slots and tells the page, as a script literal, what differs
 * from what it was last told. An update filters the pads, empties and refills the slots, then
 * compares each slot with its remembered key and state. That memory changes while the entries are
 * built, so a returned update that does not reach the page is not repeated until resend() clears
 * the keys.
 */
#include "main/pad/PadSlots.h"

#include <algorithm>
#include <cstdio>

#include "main/common/Json.h"

namespace {

// Device names come from the device: anything that is not UTF-8 becomes U+FFFD.
std::string validUtf8(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length; 0 marks a byte that cannot start one, such as a
        // stray continuation byte.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; ok && k < length; ++k) ok = (static_cast<unsigned char>(text[i + k]) >> 6) == 2;
        if (ok && length > 1) {
            // No overlong forms, surrogates or values past U+10FFFF.
            std::uint32_t code = c & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k)
                code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            // Indexed by length: the least code that needs that many bytes. C0 AF decodes to 0x2F,
            // below 0x80, so it is refused as overlong.
            const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = code >= least[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        }
        if (ok) {
            out.append(text, i, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Steps over one byte, not the claimed length, so a good character right after a
            // cut-off sequence is kept.
            ++i;
        }
    }
    return out;
}

// Buttons travel as values plus two bit masks, bit i standing for button i: with buttons 0 and 3
// pressed, "p" is 9.
void stateMembers(JsonValue::Object& entry, const StandardMapping::Pad& pad)
{
    JsonValue::Array values;
    std::int64_t pressed = 0, touched = 0;
    for (int i = 0; i < StandardMapping::buttonCount; ++i) {
        const auto& button = pad.buttons[static_cast<std::size_t>(i)];
        values.emplace_back(button.value);
        if (button.pressed) pressed |= std::int64_t{1} << i;
        if (button.touched) touched |= std::int64_t{1} << i;
    }
    JsonValue::Array axes;
    for (double a : pad.axes) axes.emplace_back(a);
    entry.emplace_back("b", std::move(values));
    entry.emplace_back("p", pressed);
    entry.emplace_back("t", touched);
    entry.emplace_back("a", std::move(axes));
}

} // namespace

std::string PadSlots::gamepadId(const platform::PadInfo& pad)
{
    std::string id = validUtf8(pad.name) + " (STANDARD GAMEPAD";
    // The ids are left out when both are zero; with either one set, both are written, padded to
    // four digits.
    if (pad.vendor || pad.product) {
        char ids[40];
        std::snprintf(ids, sizeof ids, " Vendor: %04x Product: %04x", static_cast<unsigned>(pad.vendor),
                      static_cast<unsigned>(pad.product));
        id += ids;
    }
    return id + ")";
}

void PadSlots::resend()
{
    // Dropping the key makes a filled slot count as arriving again, and keeps an emptied one from
    // being reported gone to a page that never heard of it.
    for (auto& slot : slots_) slot.sentKey.reset();
}

// The pointer leads into the slot, so it holds only until an update empties that slot. Pads
// waiting for a slot are not found.
const platform::PadInfo* PadSlots::find(std::uint32_t key) const
{
    for (const auto& slot : slots_)
        if (slot.pad && slot.pad->id == key) return &*slot.pad;
    return nullptr;
}

std::optional<std::string> PadSlots::update(const std::vector<platform::PadInfo>& pads,
                                            const std::vector<platform::PadReading>& readings, bool live)
{
    std::vector<const platform::PadInfo*> admitted;
    for (const auto& pad : pads)
        if (filter_.admits(pad.vendor, pad.product)) admitted.push_back(&pad);
    anyPad_ = !admitted.empty();

    auto connected = [&admitted](std::uint32_t id) {
        return std::any_of(admitted.begin(), admitted.end(), [id](const auto* pad) { return pad->id == id; });
    };
    // Leavers go before newcomers are placed, so a slot freed in this update can be filled in the
    // same one.
    for (auto& slot : slots_)
        if (slot.pad && !connected(slot.pad->id)) slot.pad.reset();
    for (const auto* pad : admitted) {
        if (find(pad->id)) continue;
        auto free = std::find_if(slots_.begin(), slots_.end(), [](const Slot& slot) { return !slot.pad; });
        if (free == slots_.end()) break; // later ones wait for a slot
        free->pad = *pad;
    }

    JsonValue::Array entries;
    for (int i = 0; i < slotCount; ++i) {
        Slot& slot = slots_[static_cast<std::size_t>(i)];
        // Covers an emptied slot and one already refilled. If pad 5 gave way to pad 9 here, the
        // entry for 5 going comes first, then the full entry for 9.
        if (slot.sentKey && (!slot.pad || slot.pad->id != *slot.sentKey)) {
            entries.emplace_back(JsonValue::Object{{"i", i}, {"k", static_cast<std::int64_t>(*slot.sentKey)},
                                                   {"gone", true}});
            slot.sentKey.reset();
        }
        if (!slot.pad) continue;
        // Stays at rest when not live or when the pad has no reading, so a button held at that
        // moment is reported as released.
        StandardMapping::Pad state;
        if (live) {
            auto reading = std::find_if(readings.begin(), readings.end(),
                                        [&slot](const auto& r) { return r.id == slot.pad->id; });
            if (reading != readings.end()) state = StandardMapping::map(*reading);
        }
        const bool arriving = !slot.sentKey;
        // An arriving pad is sent even at rest, since the page has yet to learn its id and
        // effects; a known one only when its state changed.
        if (!arriving && state == slot.sentState) continue;
        JsonValue::Object entry{{"i", i}, {"k", static_cast<std::int64_t>(slot.pad->id)}};
        if (arriving) {
            JsonValue::Array effects;
            if (slot.pad->rumble) effects.emplace_back("dual-rumble");
            if (slot.pad->rumble && slot.pad->triggerRumble) effects.emplace_back("trigger-rumble");
            entry.emplace_back("id", gamepadId(*slot.pad));
            entry.emplace_back("fx", std::move(effects));
        }
        stateMembers(entry, state);
        entries.emplace_back(std::move(entry));
        slot.sentKey = slot.pad->id;
        slot.sentState = state;
    }
    if (entries.empty()) return std::nullopt;
    const auto json = Json::write(JsonValue(std::move(entries)));
    if (!json) return std::nullopt;
    return Json::asScript(*json);
}
