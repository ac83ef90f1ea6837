/*
 * Translates a browser's key code string into the key layer's Key, first by patterns that compute
 * the value, then by an exact search of a fixed table. It keeps no state between calls, and a code
 * that matches neither gives null, which the window's key handling skips. The computed cases need
 * the enumerators of each run to be consecutive in Key.
 */
#include "web/browser_keys.h"

namespace retrace::host {

std::optional<Key> keyForBrowserCode(std::string_view code) {
    // Letters, digits and function keys follow a pattern; the rest are listed.
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return static_cast<Key>(static_cast<int>(Key::A) + (code[3] - 'A'));
    // Zero is handled apart because counting starts at Digit1, where '0' would give an offset of
    // -1.
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') {
        if (code[5] == '0') return Key::Digit0;
        return static_cast<Key>(static_cast<int>(Key::Digit1) + (code[5] - '1'));
    }
    // "F11" builds n = 1, then 11, and lands ten after F1. F13 and above give null here without
    // reaching the table.
    if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
        int n = 0;
        for (char c : code.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        if (n >= 1 && n <= 12) return static_cast<Key>(static_cast<int>(Key::F1) + n - 1);
        return std::nullopt;
    }
    if (code.size() == 7 && code.substr(0, 6) == "Numpad" && code[6] >= '0' && code[6] <= '9')
        return static_cast<Key>(static_cast<int>(Key::Keypad0) + (code[6] - '0'));
    // Names that share a prefix with a pattern, such as "NumpadEnter", get this far because the
    // patterns also check length. Two codes may give one key, as MetaLeft and OSLeft do.
    static const struct {
        std::string_view code;
        Key key;
    } table[] = {
        {"Escape", Key::Escape},
        {"Minus", Key::Minus},
        {"Equal", Key::Equals},
        {"Backspace", Key::Backspace},
        {"Tab", Key::Tab},
        {"BracketLeft", Key::LeftBracket},
        {"BracketRight", Key::RightBracket},
        {"Enter", Key::Enter},
        {"Semicolon", Key::Semicolon},
        {"Quote", Key::Apostrophe},
        {"Backquote", Key::Grave},
        {"Backslash", Key::Backslash},
        {"IntlBackslash", Key::NonUsBackslash},
        {"Comma", Key::Comma},
        {"Period", Key::Period},
        {"Slash", Key::Slash},
        {"Space", Key::Space},
        {"ShiftLeft", Key::LeftShift},
        {"ShiftRight", Key::RightShift},
        {"ControlLeft", Key::LeftCtrl},
        {"ControlRight", Key::RightCtrl},
        {"AltLeft", Key::LeftAlt},
        {"AltRight", Key::RightAlt},
        {"CapsLock", Key::CapsLock},
        {"NumLock", Key::NumLock},
        {"ScrollLock", Key::ScrollLock},
        {"Pause", Key::Pause},
        {"PrintScreen", Key::PrintScreen},
        {"MetaLeft", Key::LeftMeta},
        {"MetaRight", Key::RightMeta},
        {"OSLeft", Key::LeftMeta},
        {"OSRight", Key::RightMeta},
        {"ContextMenu", Key::Menu},
        {"NumpadDecimal", Key::KeypadPeriod},
        {"NumpadAdd", Key::KeypadPlus},
        {"NumpadSubtract", Key::KeypadMinus},
        {"NumpadMultiply", Key::KeypadMultiply},
        {"NumpadDivide", Key::KeypadDivide},
        {"NumpadEnter", Key::KeypadEnter},
        {"Insert", Key::Insert},
        {"Delete", Key::Delete},
        {"Home", Key::Home},
        {"End", Key::End},
        {"PageUp", Key::PageUp},
        {"PageDown", Key::PageDown},
        {"ArrowLeft", Key::Left},
        {"ArrowRight", Key::Right},
        {"ArrowUp", Key::Up},
        {"ArrowDown", Key::Down},
    };
    // Each code is listed once, so the order of entries doesn't affect the result.
    for (const auto& t : table) {
        if (t.code == code) return t.key;
    }
    return std::nullopt;
}

}  // namespace retrace::host
