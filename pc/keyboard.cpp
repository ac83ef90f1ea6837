#include "pc/keyboard.h"

#include <cstring>

namespace retrace {

namespace {

uint16_t word(uint8_t scan, uint8_t ascii) {
    return static_cast<uint16_t>(scan << 8 | ascii);
}

// Keys the enhanced keyboard added: the grey block types what its keypad twin types
// without Num Lock, the keypad's Enter and '/' what the main keys type.
std::optional<uint16_t> greyKey(uint8_t code, const KeyModifiers& m) {
    if (code == 0x1C) return word(0x1C, m.ctrl ? 0x0A : 0x0D);
    if (code == 0x35) return word(0x35, '/');
    if (code == 0x1D || code == 0x38) return std::nullopt;
    return word(code, 0);
}

// The keys whose character does not depend on the layout, or null.
std::optional<std::optional<uint16_t>> fixedKey(uint8_t code, const KeyModifiers& m) {
    switch (code) {
        case 0x1D:
        case 0x2A:
        case 0x36:
        case 0x38:
        case 0x3A:
        case 0x45:
        case 0x46:
            return std::optional<uint16_t>();  // Ctrl, the Shifts, Alt and the locks type nothing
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
            return std::nullopt;
    }
}

// The main block of the US layout, unshifted and shifted, by scan code: the one
// layout table of the program.
std::optional<uint16_t> mainBlockKey(uint8_t code, const KeyModifiers& m) {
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
        const int n = static_cast<int>(std::strlen(row.plain));
        if (code < row.first || code >= row.first + n) continue;
        const char plain = row.plain[code - row.first];
        const bool letter = plain >= 'a' && plain <= 'z';
        if (m.alt) {
            if (letter) return word(code, 0);
            if (row.first == 0x02) return word(static_cast<uint8_t>(0x78 + (code - 0x02)), 0);
            return std::nullopt;
        }
        if (m.ctrl) {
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

}  // namespace

std::optional<uint16_t> biosKeyFor(const PcKey& key, const KeyModifiers& m) {
    const uint8_t code = key.makeCode;
    if (key.extended) return greyKey(code, m);
    if (auto fixed = fixedKey(code, m)) return *fixed;
    if (code >= 0x3B && code <= 0x44) {  // F1 .. F10 and their Shift, Ctrl and Alt forms
        const uint8_t n = code - 0x3B;
        if (m.alt) return word(0x68 + n, 0);
        if (m.ctrl) return word(0x5E + n, 0);
        if (m.shift) return word(0x54 + n, 0);
        return word(code, 0);
    }
    if (code >= 0x47 && code <= 0x53) {  // the keypad: digits with Num Lock (or Shift)
        static const char digits[] = "789-456+1230.";
        if (m.numLock != m.shift) return word(code, static_cast<uint8_t>(digits[code - 0x47]));
        if (code == 0x4C) return std::nullopt;
        return word(code, 0);
    }
    return mainBlockKey(code, m);
}

bool KeyboardController::typeKey(uint16_t biosKey) {
    if (typedKeys_.size() >= kTypedKeyCapacity) return false;
    typedKeys_.push_back(biosKey);
    return true;
}

std::optional<uint16_t> KeyboardController::takeTypedKey() {
    if (typedKeys_.empty()) return std::nullopt;
    const uint16_t k = typedKeys_.front();
    typedKeys_.pop_front();
    return k;
}

}  // namespace retrace
