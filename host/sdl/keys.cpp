/*
 * Translates a physical key, as SDL reports it, into the key layer's own name for it. Runs of keys
 * that both sides number consecutively are mapped by arithmetic, and the rest by a search through
 * a fixed table. No state is kept between calls, so the answer depends on the scancode alone.
 */
#include "host/sdl/keys.h"

namespace retrace::host {

namespace {

// Nothing checks the result: n must stay inside a run of Key whose enumerators are consecutive.
// Reordering or inserting into such a run in Key would still compile but yield wrong keys.
Key offset(Key first, int n) {
    return static_cast<Key>(static_cast<int>(first) + n);
}

}  // namespace

std::optional<Key> keyForScancode(SDL_Scancode sc) {
    // SDL numbers the letters, the digits 1 .. 0 and F1 .. F12 in the order of Key.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return offset(Key::A, sc - SDL_SCANCODE_A);
    // SDL places 0 after 9, so the range ends at SDL_SCANCODE_0: the 0 key gives n = 9, the tenth
    // key counted from Digit1.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0)
        return offset(Key::Digit1, sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return offset(Key::F1, sc - SDL_SCANCODE_F1);
    // Keypad 1 to 9 need the same consecutive order in Key; keypad 0 is left to the table.
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
        return offset(Key::Keypad1, sc - SDL_SCANCODE_KP_1);
    // Each scancode appears once, so the order of the rows does not affect the result.
    static const struct {
        SDL_Scancode sdl;
        Key key;
    } table[] = {
        {SDL_SCANCODE_ESCAPE, Key::Escape},
        {SDL_SCANCODE_MINUS, Key::Minus},
        {SDL_SCANCODE_EQUALS, Key::Equals},
        {SDL_SCANCODE_BACKSPACE, Key::Backspace},
        {SDL_SCANCODE_TAB, Key::Tab},
        {SDL_SCANCODE_LEFTBRACKET, Key::LeftBracket},
        {SDL_SCANCODE_RIGHTBRACKET, Key::RightBracket},
        {SDL_SCANCODE_RETURN, Key::Enter},
        {SDL_SCANCODE_SEMICOLON, Key::Semicolon},
        {SDL_SCANCODE_APOSTROPHE, Key::Apostrophe},
        {SDL_SCANCODE_GRAVE, Key::Grave},
        {SDL_SCANCODE_BACKSLASH, Key::Backslash},
        {SDL_SCANCODE_NONUSBACKSLASH, Key::NonUsBackslash},
        {SDL_SCANCODE_COMMA, Key::Comma},
        {SDL_SCANCODE_PERIOD, Key::Period},
        {SDL_SCANCODE_SLASH, Key::Slash},
        {SDL_SCANCODE_SPACE, Key::Space},
        {SDL_SCANCODE_LSHIFT, Key::LeftShift},
        {SDL_SCANCODE_RSHIFT, Key::RightShift},
        {SDL_SCANCODE_LCTRL, Key::LeftCtrl},
        {SDL_SCANCODE_RCTRL, Key::RightCtrl},
        {SDL_SCANCODE_LALT, Key::LeftAlt},
        {SDL_SCANCODE_RALT, Key::RightAlt},
        {SDL_SCANCODE_CAPSLOCK, Key::CapsLock},
        {SDL_SCANCODE_NUMLOCKCLEAR, Key::NumLock},
        {SDL_SCANCODE_SCROLLLOCK, Key::ScrollLock},
        {SDL_SCANCODE_PAUSE, Key::Pause},
        {SDL_SCANCODE_PRINTSCREEN, Key::PrintScreen},
        {SDL_SCANCODE_LGUI, Key::LeftMeta},
        {SDL_SCANCODE_RGUI, Key::RightMeta},
        {SDL_SCANCODE_APPLICATION, Key::Menu},
        {SDL_SCANCODE_KP_0, Key::Keypad0},
        {SDL_SCANCODE_KP_PERIOD, Key::KeypadPeriod},
        {SDL_SCANCODE_KP_PLUS, Key::KeypadPlus},
        {SDL_SCANCODE_KP_MINUS, Key::KeypadMinus},
        {SDL_SCANCODE_KP_MULTIPLY, Key::KeypadMultiply},
        {SDL_SCANCODE_KP_DIVIDE, Key::KeypadDivide},
        {SDL_SCANCODE_KP_ENTER, Key::KeypadEnter},
        {SDL_SCANCODE_INSERT, Key::Insert},
        {SDL_SCANCODE_DELETE, Key::Delete},
        {SDL_SCANCODE_HOME, Key::Home},
        {SDL_SCANCODE_END, Key::End},
        {SDL_SCANCODE_PAGEUP, Key::PageUp},
        {SDL_SCANCODE_PAGEDOWN, Key::PageDown},
        {SDL_SCANCODE_LEFT, Key::Left},
        {SDL_SCANCODE_RIGHT, Key::Right},
        {SDL_SCANCODE_UP, Key::Up},
        {SDL_SCANCODE_DOWN, Key::Down},
    };
    for (const auto& t : table) {
        if (t.sdl == sc) return t.key;
    }
    // Keys such as F13 or SDL_SCANCODE_UNKNOWN end here, and the window's queueKey drops their
    // events.
    return std::nullopt;
}

}  // namespace retrace::host
