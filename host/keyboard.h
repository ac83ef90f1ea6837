#pragma once
// The PC keyboard as the host's keys drive it: set-1 scan codes for port 60h, the
// characters the BIOS puts into the typed-key buffer, and the keyboard's own key
// repeat.
#include <SDL_scancode.h>

#include <cstdint>
#include <optional>

namespace retrace::host {

// A key of the PC keyboard: its set-1 make code, and whether it is one of the keys
// the enhanced keyboard sends with an E0h prefix (the grey arrows, Home, ..., the
// right Ctrl and Alt, the keypad's Enter and '/').
struct PcKey {
    uint8_t makeCode = 0;
    bool extended = false;
};

// Null for a host key that has no PC counterpart.
std::optional<PcKey> pcKeyFor(SDL_Scancode scancode);

struct KeyModifiers {
    bool shift = false, ctrl = false, alt = false, capsLock = false, numLock = false;
};

// The word the BIOS stores for a key press: scan code in the high byte and the
// character in the low byte, 0 for the extended keys (arrows, function keys, Alt
// combinations). Null when the press types nothing (Shift, Ctrl, Alt, the locks,
// and the combinations the BIOS ignores).
std::optional<uint16_t> biosKeyFor(const PcKey& key, const KeyModifiers& modifiers);

// The typematic repeat of the keyboard: the key pressed last repeats, after a
// delay of 500 ms, 10.9 times a second, until it is released (releasing another
// key does not stop it). Timed in the PC's virtual time, as the keyboard's own
// clock would be.
class Typematic {
  public:
    static constexpr uint64_t kDelayNs = 500'000'000;
    static constexpr uint64_t kPeriodNs = 91'743'119;  // 1 / 10.9 s

    void press(const PcKey& key, std::optional<uint16_t> biosKey, uint64_t nowNs);
    void release(const PcKey& key);
    void releaseAll() { held_.reset(); }
    // How many repeats are due by `nowNs`; the key repeating is `key()`.
    int repeatsDue(uint64_t nowNs);
    const PcKey& key() const { return held_->key; }
    std::optional<uint16_t> biosKey() const { return held_->biosKey; }

  private:
    struct Held {
        PcKey key;
        std::optional<uint16_t> biosKey;
        uint64_t nextNs = 0;
    };
    std::optional<Held> held_;
};

}  // namespace retrace::host
