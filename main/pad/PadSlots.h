#pragma once
// The page's view of the pads, by the browsers' rules: eight slots (as in
// Chromium), a new pad
// in the lowest free one, a pad that goes away leaving its slot empty for the
// next (a pad that comes back may get its old slot again), pads beyond eight
// waiting for a free slot. Each update names what changed since the last.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "main/pad/PadFilter.h"
#include "main/pad/StandardMapping.h"
#include "platform/Gamepads.h"

class PadSlots {
public:
    static constexpr int slotCount = 8;

    explicit PadSlots(PadFilter filter = {}) : filter_(std::move(filter)) {}

    // The pads connected now, in order of arrival, and their readings. With
    // `live` false every pad reads as untouched. The update for the page (a
    // JavaScript array literal, in slot order, a slot's leaving before its
    // arrival), or none when the page already has all of it.
    std::optional<std::string> update(const std::vector<platform::PadInfo>& pads,
                                      const std::vector<platform::PadReading>& readings, bool live);
    // The next update tells everything again: a new page knows nothing yet.
    void resend();

    // The pad in a slot with this key, if any.
    const platform::PadInfo* find(std::uint32_t key) const;
    // Any pad connected, in a slot or waiting for one.
    bool anyPad() const { return anyPad_; }

    // The page's Gamepad.id, as Chromium writes it: the name, then the mapping
    // and the USB ids in hexadecimal.
    static std::string gamepadId(const platform::PadInfo& pad);

private:
    struct Slot {
        std::optional<platform::PadInfo> pad;
        // What the page was last told of this slot.
        std::optional<std::uint32_t> sentKey;
        StandardMapping::Pad sentState;
    };

    PadFilter filter_;
    std::array<Slot, slotCount> slots_;
    bool anyPad_ = false;
};
