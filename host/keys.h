#pragma once
// The key layer that every host shares: the host's keys by name (whatever their
// platform calls them), the PC key each one is, and the one way a key goes down and
// up on the emulated PC (make and break codes on port 60h, the typed word in the
// BIOS buffer, the keyboard's own repeat). A host maps its platform's key codes to
// Key and hands the events to a KeyLayer; the key script and the test rig press
// keys through pressKey and releaseKey.
#include <cstdint>
#include <optional>
#include <vector>

#include "pc/keyboard.h"

namespace retrace {
class Pc;
}

namespace retrace::host {

// The keys a host keyboard has, named after what is printed on them (US layout).
enum class Key : uint8_t {
    // clang-format off
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9, Digit0,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Escape, Minus, Equals, Backspace, Tab, LeftBracket, RightBracket, Enter, Semicolon,
    Apostrophe, Grave, Backslash, NonUsBackslash, Comma, Period, Slash, Space,
    LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt, CapsLock, NumLock,
    ScrollLock, Pause, PrintScreen, LeftMeta, RightMeta, Menu,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8,
    Keypad9, KeypadPeriod, KeypadPlus, KeypadMinus, KeypadMultiply, KeypadDivide,
    KeypadEnter,
    Insert, Delete, Home, End, PageUp, PageDown, Left, Right, Up, Down,
    // clang-format on
};

// Null for a host key that has no PC counterpart (the Meta keys, F11, F12, ...).
std::optional<PcKey> pcKeyFor(Key key);

// The one way a key goes down on the PC: E0h first for the grey keys (the port holds
// the last byte the keyboard sent, so the code follows at once), the make code, and
// the typed word when the press types one.
void pressKey(Pc& pc, const PcKey& key, std::optional<uint16_t> typed);
// ... and up: the break code, make code + 80h.
void releaseKey(Pc& pc, const PcKey& key);

// The set-1 make code and the character of a printable ASCII character on the US
// layout (shifted characters carry the scan code of their key): the BIOS's own
// translation read backwards.
std::optional<PcKey> pcKeyForCharacter(char c);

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

// A host key as a live host reports it: pressed or released, with the modifiers the
// host saw and whether it is the host's own auto-repeat.
struct HostKeyEvent {
    Key key = Key::Escape;
    bool down = true;
    KeyModifiers modifiers;
    bool repeat = false;
};

// The host's key events between two frame boundaries, handed on so that every press
// is seen by at least one poll of the PC: the port holds only the last code, so a key
// pressed and let go within one frame would show only its break code. Its release,
// and everything after it, waits for the next boundary.
class KeyEventQueue {
  public:
    void push(const HostKeyEvent& event) { queued_.push_back(event); }
    // The events due at this frame boundary, in the order they came.
    std::vector<HostKeyEvent> takeDue();
    bool empty() const { return queued_.empty(); }

  private:
    std::vector<HostKeyEvent> queued_;
};

// The PC keyboard as a live host drives it: presses and releases of host keys with
// the modifiers the host reports, the keys held, and their repeat.
class KeyLayer {
  public:
    // A press of a host key (the host's own auto-repeat left out: the PC keyboard
    // repeats by itself). False when the key has no PC counterpart.
    bool keyDown(Key key, const KeyModifiers& modifiers, Pc& pc);
    // A press the host acted on itself (a host key): its release is the host's too.
    void hostKeyDown(Key key) { hostKeysHeld_.push_back(key); }
    // A release: the PC's, or true when it lets go of a host key, which the PC never
    // sees.
    bool keyUp(Key key, Pc& pc);
    // Every held key let go (the host lost the keyboard), or they would stick.
    void releaseAll(Pc& pc);
    // The repeats due by the PC's clock; called at each frame boundary.
    void sendRepeats(Pc& pc);

  private:
    Typematic typematic_;
    std::vector<PcKey> held_;
    std::vector<Key> hostKeysHeld_;
};

// Held, the host key that runs virtual time faster, in every live host.
constexpr Key kFastForwardKey = Key::F10;

}  // namespace retrace::host
