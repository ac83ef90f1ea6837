#pragma once
// The keyboard as the PC sees it: the keys of the enhanced keyboard by their set-1
// make codes, and the BIOS's translation of a key press into the word it keeps in
// its typed-key buffer (US layout).
#include <cstdint>
#include <optional>

namespace retrace {

// A key of the PC keyboard: its set-1 make code, and whether it is one of the keys
// the enhanced keyboard sends with an E0h prefix (the grey arrows, Home, ..., the
// right Ctrl and Alt, the keypad's Enter and '/').
struct PcKey {
    uint8_t makeCode = 0;
    bool extended = false;

    bool operator==(const PcKey&) const = default;
};

// The shift keys and locks as the BIOS tracks them when a key goes down.
struct KeyModifiers {
    bool shift = false, ctrl = false, alt = false, capsLock = false, numLock = false;
};

// The word the BIOS stores for a key press: scan code in the high byte and the
// character in the low byte, 0 for the extended keys (arrows, function keys, Alt
// combinations). Null when the press types nothing (Shift, Ctrl, Alt, the locks,
// and the combinations the BIOS ignores).
std::optional<uint16_t> biosKeyFor(const PcKey& key, const KeyModifiers& modifiers);

}  // namespace retrace
