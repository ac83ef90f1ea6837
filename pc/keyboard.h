#pragma once
// The keyboard as the PC sees it: the keyboard controller's data port, the BIOS's
// typed-key buffer, and the BIOS's translation of a key press (a key of the enhanced
// keyboard, by its set-1 make code) into the word it keeps in that buffer (US layout).
#include <cstdint>
#include <deque>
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

// The keyboard controller and the BIOS buffer behind it. The host delivers key
// events at frame boundaries.
class KeyboardController {
  public:
    static constexpr std::size_t kTypedKeyCapacity = 15;

    // Port 60h holds the last byte the keyboard sent: a make code, a break code
    // (make + 80h), or the E0h prefix of a grey key.
    uint8_t dataPort() const { return dataPort_; }
    void keyEvent(uint8_t code) { dataPort_ = code; }

    // A typed key as the BIOS keeps it: scan code in the high byte, character in the
    // low byte (0 for extended keys). False when the buffer is full (the BIOS beeps).
    bool typeKey(uint16_t biosKey);
    std::optional<uint16_t> takeTypedKey();
    bool typedKeyWaiting() const { return !typedKeys_.empty(); }
    void clearTypedKeys() { typedKeys_.clear(); }
    // The buffer, oldest first.
    const std::deque<uint16_t>& typedKeys() const { return typedKeys_; }
    bool operator==(const KeyboardController&) const = default;

  private:
    uint8_t dataPort_ = 0;
    std::deque<uint16_t> typedKeys_;
};

}  // namespace retrace
