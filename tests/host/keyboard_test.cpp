// Host keys as the PC keyboard sends them: set-1 codes, the BIOS's typed words and
// the typematic repeat, the window's scancodes and the page's key codes as the key
// layer names them, and key events held to the frame boundary where a poll sees them.
#include <gtest/gtest.h>

#include <SDL_keyboard.h>

#include "host/keys.h"
#include "host/sdl/keys.h"
#include "pc/keyboard.h"
#include "web/browser_keys.h"

namespace retrace::host {
namespace {

TEST(Keyboard, HostKeysBecomeScanCodesAndTypedWords) {
    const KeyModifiers none{}, shift{true}, ctrl{false, true}, alt{false, false, true};
    const KeyModifiers caps{false, false, false, true}, capsShift{true, false, false, true};
    const KeyModifiers num{false, false, false, false, true};
    const struct {
        SDL_Scancode key;
        KeyModifiers mods;
        uint8_t make;
        bool extended;
        std::optional<uint16_t> typed;
    } cases[] = {
        {SDL_SCANCODE_A, none, 0x1E, false, 0x1E61},
        {SDL_SCANCODE_A, shift, 0x1E, false, 0x1E41},
        {SDL_SCANCODE_A, caps, 0x1E, false, 0x1E41},
        {SDL_SCANCODE_A, capsShift, 0x1E, false, 0x1E61},
        {SDL_SCANCODE_C, ctrl, 0x2E, false, 0x2E03},
        {SDL_SCANCODE_X, alt, 0x2D, false, 0x2D00},
        {SDL_SCANCODE_1, none, 0x02, false, 0x0231},
        {SDL_SCANCODE_1, shift, 0x02, false, 0x0221},
        {SDL_SCANCODE_1, caps, 0x02, false, 0x0231},
        {SDL_SCANCODE_0, none, 0x0B, false, 0x0B30},
        {SDL_SCANCODE_2, shift, 0x03, false, 0x0340},
        {SDL_SCANCODE_SLASH, shift, 0x35, false, 0x353F},
        {SDL_SCANCODE_ESCAPE, none, 0x01, false, 0x011B},
        {SDL_SCANCODE_RETURN, none, 0x1C, false, 0x1C0D},
        {SDL_SCANCODE_SPACE, none, 0x39, false, 0x3920},
        {SDL_SCANCODE_BACKSPACE, none, 0x0E, false, 0x0E08},
        {SDL_SCANCODE_TAB, shift, 0x0F, false, 0x0F00},
        {SDL_SCANCODE_F1, none, 0x3B, false, 0x3B00},
        {SDL_SCANCODE_F1, shift, 0x3B, false, 0x5400},
        {SDL_SCANCODE_UP, none, 0x48, true, 0x4800},
        {SDL_SCANCODE_LEFT, num, 0x4B, true, 0x4B00},
        {SDL_SCANCODE_KP_8, none, 0x48, false, 0x4800},
        {SDL_SCANCODE_KP_8, num, 0x48, false, 0x4838},
        {SDL_SCANCODE_KP_ENTER, none, 0x1C, true, 0x1C0D},
        {SDL_SCANCODE_KP_DIVIDE, none, 0x35, true, 0x352F},
        {SDL_SCANCODE_KP_MINUS, none, 0x4A, false, 0x4A2D},
        {SDL_SCANCODE_LSHIFT, none, 0x2A, false, std::nullopt},
        {SDL_SCANCODE_RALT, none, 0x38, true, std::nullopt},
        {SDL_SCANCODE_CAPSLOCK, none, 0x3A, false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto hostKey = keyForScancode(c.key);
        ASSERT_TRUE(hostKey) << SDL_GetScancodeName(c.key);
        const auto key = pcKeyFor(*hostKey);
        ASSERT_TRUE(key) << SDL_GetScancodeName(c.key);
        EXPECT_EQ(key->makeCode, c.make) << SDL_GetScancodeName(c.key);
        EXPECT_EQ(key->extended, c.extended) << SDL_GetScancodeName(c.key);
        EXPECT_EQ(biosKeyFor(*key, c.mods), c.typed) << SDL_GetScancodeName(c.key);
    }
    EXPECT_FALSE(pcKeyFor(Key::LeftMeta));  // no such key on the PC
    EXPECT_FALSE(keyForScancode(SDL_SCANCODE_MUTE));
}

// Every printable character comes back from the BIOS translation of its key, on the
// key the script names it by.
TEST(Keyboard, CharactersFindTheKeyThatTypesThem) {
    for (char c = ' '; c <= '~'; ++c) {
        const auto key = pcKeyForCharacter(c);
        ASSERT_TRUE(key) << c;
        const bool shifted = biosKeyFor(*key, KeyModifiers{}) != (key->makeCode << 8 | c);
        EXPECT_EQ(biosKeyFor(*key, KeyModifiers{shifted}), key->makeCode << 8 | c) << c;
    }
    EXPECT_EQ(pcKeyForCharacter('a')->makeCode, 0x1E);
    EXPECT_EQ(pcKeyForCharacter('*')->makeCode, 0x09);  // the main block's, not the keypad's
    EXPECT_EQ(pcKeyForCharacter('\\')->makeCode, 0x2B);
    EXPECT_FALSE(pcKeyForCharacter('\t'));
}

TEST(Keyboard, TheLastKeyPressedRepeatsAfterTheDelay) {
    Typematic t;
    const PcKey a{0x1E, false}, b{0x30, false};
    t.press(a, 0x1E61, 1'000);
    EXPECT_EQ(t.repeatsDue(1'000 + Typematic::kDelayNs - 1), 0);
    EXPECT_EQ(t.repeatsDue(1'000 + Typematic::kDelayNs), 1);
    EXPECT_EQ(t.repeatsDue(1'000 + Typematic::kDelayNs + 10 * Typematic::kPeriodNs),
              10);                      // 10.9 a second
    t.press(b, 0x3062, 2'000'000'000);  // a second key takes over the repeat
    EXPECT_EQ(t.key().makeCode, 0x30);
    t.release(a);  // releasing the other key does not stop it
    EXPECT_EQ(t.repeatsDue(2'000'000'000 + Typematic::kDelayNs), 1);
    EXPECT_EQ(t.biosKey(), 0x3062);
    t.release(PcKey{0x30, true});  // the grey key of the same code is another key
    EXPECT_EQ(t.repeatsDue(2'000'000'000 + Typematic::kDelayNs + Typematic::kPeriodNs), 1);
    t.release(b);
    EXPECT_EQ(t.repeatsDue(UINT64_MAX / 2), 0);
}

// The page names keys by KeyboardEvent.code: their place on the keyboard.
TEST(Keyboard, BrowserCodesNameTheKeysByTheirPlace) {
    const struct {
        const char* code;
        std::optional<Key> key;
    } cases[] = {
        {"KeyA", Key::A},
        {"KeyZ", Key::Z},
        {"Digit1", Key::Digit1},
        {"Digit9", Key::Digit9},
        {"Digit0", Key::Digit0},
        {"F1", Key::F1},
        {"F10", Key::F10},
        {"F12", Key::F12},
        {"Numpad0", Key::Keypad0},
        {"Numpad9", Key::Keypad9},
        {"NumpadEnter", Key::KeypadEnter},
        {"NumpadDecimal", Key::KeypadPeriod},
        {"Escape", Key::Escape},
        {"Space", Key::Space},
        {"Quote", Key::Apostrophe},
        {"Backquote", Key::Grave},
        {"IntlBackslash", Key::NonUsBackslash},
        {"ArrowUp", Key::Up},
        {"ControlRight", Key::RightCtrl},
        {"Pause", Key::Pause},
        {"", std::nullopt},
        {"Key", std::nullopt},
        {"Keya", std::nullopt},
        {"KeyAB", std::nullopt},
        {"Digit", std::nullopt},
        {"F0", std::nullopt},
        {"F13", std::nullopt},
        {"F1x", std::nullopt},
        {"Numpad", std::nullopt},
        {"AudioVolumeMute", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(keyForBrowserCode(c.code), c.key) << c.code;
    // The same keys as the window's, down to the make code.
    EXPECT_EQ(pcKeyFor(*keyForBrowserCode("KeyQ"))->makeCode, 0x10);
    EXPECT_TRUE(pcKeyFor(*keyForBrowserCode("ArrowLeft"))->extended);
}

// The port holds the last code only: a key pressed and let go between two frame
// boundaries would show the poll its break code alone, so the release waits.
TEST(Keyboard, APressAndReleaseWithinAFrameAreSplitAcrossTwoBoundaries) {
    KeyEventQueue q;
    const auto down = [](Key k) { return HostKeyEvent{k, true, {}, false}; };
    const auto up = [](Key k) { return HostKeyEvent{k, false, {}, false}; };
    const auto keysOf = [](const std::vector<HostKeyEvent>& events) {
        std::vector<std::pair<Key, bool>> out;
        for (const auto& e : events) out.push_back({e.key, e.down});
        return out;
    };
    using V = std::vector<std::pair<Key, bool>>;
    // Escape tapped, then A pressed: A waits behind Escape's release, in order.
    for (auto e : {down(Key::Escape), up(Key::Escape), down(Key::A)}) q.push(e);
    EXPECT_EQ(keysOf(q.takeDue()), (V{{Key::Escape, true}}));
    EXPECT_EQ(keysOf(q.takeDue()), (V{{Key::Escape, false}, {Key::A, true}}));
    EXPECT_TRUE(q.empty());
    // A release of a key pressed at an earlier boundary goes at once; a key tapped
    // twice takes four boundaries.
    for (auto e : {up(Key::A), down(Key::B), up(Key::B), down(Key::B), up(Key::B)}) q.push(e);
    EXPECT_EQ(keysOf(q.takeDue()), (V{{Key::A, false}, {Key::B, true}}));
    EXPECT_EQ(keysOf(q.takeDue()), (V{{Key::B, false}, {Key::B, true}}));
    EXPECT_EQ(keysOf(q.takeDue()), (V{{Key::B, false}}));
    EXPECT_TRUE(q.takeDue().empty());
}

}  // namespace
}  // namespace retrace::host
