/*
 * Translates host keys to PC scan codes, and a PC key with its modifiers to the word the BIOS
 * would store for it. The first step depends on the key's position alone; Shift, Ctrl, Alt and the
 * locks count only in the second. A separate timer remembers the key pressed last, with its word,
 * and tells how many repeats have fallen due since it was last asked.
 */
#include "host/keyboard.h"

#include <cstring>

namespace retrace::host {

std::optional<PcKey> pcKeyFor(SDL_Scancode sc) {
    // Letters, digits and the main block, in the order of SDL's scancodes.
    static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    // SDL numbers the letters alphabetically while the PC numbers its keys by position, hence a
    // table for A to Z.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return PcKey{letters[sc - SDL_SCANCODE_A], false};
    // SDL puts 0 after 9, as the PC's top row does, so one offset covers the ten digits: 1 gives
    // 02h and 0 gives 0Bh.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) {
        return PcKey{static_cast<uint8_t>(0x02 + (sc - SDL_SCANCODE_1)), false};
    }
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) {
        return PcKey{static_cast<uint8_t>(0x3B + (sc - SDL_SCANCODE_F1)), false};
    }
    static const struct {
        SDL_Scancode sdl;
        uint8_t code;
        bool extended;
    } table[] = {
        {SDL_SCANCODE_ESCAPE, 0x01, false},
        {SDL_SCANCODE_MINUS, 0x0C, false},
        {SDL_SCANCODE_EQUALS, 0x0D, false},
        {SDL_SCANCODE_BACKSPACE, 0x0E, false},
        {SDL_SCANCODE_TAB, 0x0F, false},
        {SDL_SCANCODE_LEFTBRACKET, 0x1A, false},
        {SDL_SCANCODE_RIGHTBRACKET, 0x1B, false},
        {SDL_SCANCODE_RETURN, 0x1C, false},
        {SDL_SCANCODE_LCTRL, 0x1D, false},
        {SDL_SCANCODE_SEMICOLON, 0x27, false},
        {SDL_SCANCODE_APOSTROPHE, 0x28, false},
        {SDL_SCANCODE_GRAVE, 0x29, false},
        {SDL_SCANCODE_LSHIFT, 0x2A, false},
        {SDL_SCANCODE_BACKSLASH, 0x2B, false},
        {SDL_SCANCODE_NONUSBACKSLASH, 0x56, false},
        {SDL_SCANCODE_COMMA, 0x33, false},
        {SDL_SCANCODE_PERIOD, 0x34, false},
        {SDL_SCANCODE_SLASH, 0x35, false},
        {SDL_SCANCODE_RSHIFT, 0x36, false},
        {SDL_SCANCODE_KP_MULTIPLY, 0x37, false},
        {SDL_SCANCODE_LALT, 0x38, false},
        {SDL_SCANCODE_SPACE, 0x39, false},
        {SDL_SCANCODE_CAPSLOCK, 0x3A, false},
        {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, false},
        {SDL_SCANCODE_SCROLLLOCK, 0x46, false},
        {SDL_SCANCODE_KP_7, 0x47, false},
        {SDL_SCANCODE_KP_8, 0x48, false},
        {SDL_SCANCODE_KP_9, 0x49, false},
        {SDL_SCANCODE_KP_MINUS, 0x4A, false},
        {SDL_SCANCODE_KP_4, 0x4B, false},
        {SDL_SCANCODE_KP_5, 0x4C, false},
        {SDL_SCANCODE_KP_6, 0x4D, false},
        {SDL_SCANCODE_KP_PLUS, 0x4E, false},
        {SDL_SCANCODE_KP_1, 0x4F, false},
        {SDL_SCANCODE_KP_2, 0x50, false},
        {SDL_SCANCODE_KP_3, 0x51, false},
        {SDL_SCANCODE_KP_0, 0x52, false},
        {SDL_SCANCODE_KP_PERIOD, 0x53, false},
        {SDL_SCANCODE_KP_ENTER, 0x1C, true},
        {SDL_SCANCODE_RCTRL, 0x1D, true},
        {SDL_SCANCODE_KP_DIVIDE, 0x35, true},
        {SDL_SCANCODE_RALT, 0x38, true},
        {SDL_SCANCODE_HOME, 0x47, true},
        {SDL_SCANCODE_UP, 0x48, true},
        {SDL_SCANCODE_PAGEUP, 0x49, true},
        {SDL_SCANCODE_LEFT, 0x4B, true},
        {SDL_SCANCODE_RIGHT, 0x4D, true},
        {SDL_SCANCODE_END, 0x4F, true},
        {SDL_SCANCODE_DOWN, 0x50, true},
        {SDL_SCANCODE_PAGEDOWN, 0x51, true},
        {SDL_SCANCODE_INSERT, 0x52, true},
        {SDL_SCANCODE_DELETE, 0x53, true},
    };
    // Host keys that are neither in the ranges above nor in the table, such as F11, end up as
    // null.
    for (const auto& t : table) {
        if (t.sdl == sc) return PcKey{t.code, t.extended};
    }
    return std::nullopt;
}

std::optional<uint16_t> biosKeyFor(const PcKey& key, const KeyModifiers& m) {
    const uint8_t code = key.makeCode;
    const auto word = [&](uint8_t scan, uint8_t ascii) {
        return static_cast<uint16_t>(scan << 8 | ascii);
    };

    // Keys the enhanced keyboard added: the grey block types what its keypad twin
    // types without Num Lock, the keypad's Enter and '/' what the main keys type.
    if (key.extended) {
        // This branch has to come first, because the extended keys share make codes with others:
        // without it, the grey Home (47h) would type '7' under Num Lock.
        if (code == 0x1C) return word(0x1C, m.ctrl ? 0x0A : 0x0D);
        if (code == 0x35) return word(0x35, '/');
        if (code == 0x1D || code == 0x38) return std::nullopt;
        return word(code, 0);
    }
    // These keys are settled before the range checks below. Keypad '-' and '+' lie inside the
    // keypad range, and would lose their character there when Num Lock is off.
    switch (code) {
        case 0x1D:
        case 0x2A:
        case 0x36:
        case 0x38:
        case 0x3A:
        case 0x45:
        case 0x46:
            return std::nullopt;  // Ctrl, the Shifts, Alt and the locks type nothing
        case 0x01:
            return word(0x01, 0x1B);
        case 0x0E:
            return word(0x0E, m.ctrl ? 0x7F : 0x08);
        case 0x0F:
            return word(0x0F, m.shift ? 0 : 0x09);
        case 0x1C:
            return word(0x1C, m.ctrl ? 0x0A : 0x0D);
        case 0x39:
            return word(0x39, ' ');
        case 0x37:
            return word(0x37, '*');
        case 0x4A:
            return word(0x4A, '-');
        case 0x4E:
            return word(0x4E, '+');
        default:
            break;
    }
    // When several modifiers are down, Alt wins over Ctrl and Ctrl over Shift. F1 gives 3Bh plain,
    // 54h with Shift, 5Eh with Ctrl and 68h with Alt, and F10 lies 9 above each of these.
    if (code >= 0x3B && code <= 0x44) {  // F1 .. F10 and their Shift, Ctrl and Alt forms
        const uint8_t n = code - 0x3B;
        if (m.alt) return word(0x68 + n, 0);
        if (m.ctrl) return word(0x5E + n, 0);
        if (m.shift) return word(0x54 + n, 0);
        return word(code, 0);
    }
    if (code >= 0x47 && code <= 0x53) {  // the keypad: digits with Num Lock (or Shift)
        // The string is indexed by make code from 47h, so '-' and '+' must keep their places
        // although the switch has already handled them.
        static const char digits[] = "789-456+1230.";
        // Shift reverses Num Lock: with both on, keypad 8 gives 4800h, the cursor key, and with
        // just one of them 4838h, the digit.
        if (m.numLock != m.shift) return word(code, static_cast<uint8_t>(digits[code - 0x47]));
        // The 5 in the middle has no cursor function, so without digits it types nothing.
        if (code == 0x4C) return std::nullopt;
        return word(code, 0);
    }
    // The main block, unshifted and shifted, by scan code.
    static const struct {
        uint8_t first;
        const char* plain;
        const char* shifted;
    } rows[] = {
        {0x02, "1234567890-=", "!@#$%^&*()_+"},
        {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
        {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
        {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    };
    for (const auto& row : rows) {
        // A row covers as many codes as its plain string has characters, and the shifted string
        // must match it position by position. The first row has 12 and so runs from 02h to 0Dh.
        const int n = static_cast<int>(std::strlen(row.plain));
        if (code < row.first || code >= row.first + n) continue;
        const char plain = row.plain[code - row.first];
        const bool letter = plain >= 'a' && plain <= 'z';
        // Alt is tested before Ctrl, so it decides when both are held. Alt with A gives 1E00h; the
        // top row is renumbered from 78h, so Alt with 1 gives 7800h and Alt with '=' 8300h.
        if (m.alt) {
            if (letter) return word(code, 0);
            if (row.first == 0x02) return word(static_cast<uint8_t>(0x78 + (code - 0x02)), 0);
            return std::nullopt;
        }
        if (m.ctrl) {
            // Ctrl turns a letter into its place in the alphabet: Ctrl with C gives 2E03h.
            if (letter) return word(code, static_cast<uint8_t>(plain - 'a' + 1));
            return std::nullopt;
        }
        // Caps Lock turns the case of letters only, and Shift turns it back.
        const bool upper = letter ? (m.shift != m.capsLock) : m.shift;
        return word(code, static_cast<uint8_t>(upper ? row.shifted[code - row.first] : plain));
    }
    if (code == 0x56) return word(0x56, m.shift ? '|' : '\\');
    return std::nullopt;
}

// A new press replaces the key held before, even when it types nothing, so pressing Shift ends the
// repeat of a letter.
void Typematic::press(const PcKey& key, std::optional<uint16_t> biosKey, uint64_t nowNs) {
    held_ = Held{key, biosKey, nowNs + kDelayNs};
}

void Typematic::release(const PcKey& key) {
    // Both fields have to match, since keypad 8 and the grey Up share make code 48h and differ
    // only in the prefix.
    if (held_ && held_->key.makeCode == key.makeCode && held_->key.extended == key.extended)
        held_.reset();
}

int Typematic::repeatsDue(uint64_t nowNs) {
    if (!held_) return 0;
    int n = 0;
    while (held_->nextNs <= nowNs) {
        ++n;
        // The next time is counted from the scheduled one, not from `nowNs`, so late calls do not
        // slow the rate. For a key pressed at 0 and a first call at 700 ms, the repeats of 500,
        // 591.7 and 683.5 ms are due: the result is 3, and the next falls at 775.2 ms. Asking
        // again at the same time gives 0.
        held_->nextNs += kPeriodNs;
    }
    return n;
}

}  // namespace retrace::host
