/*
 * Turns host keys into what the PC receives from its keyboard: scan codes through keyEvent and
 * typed characters through typeKey. KeyLayer maps a host key to its PC key, sends the press or
 * release, and keeps the list of held keys and the repeat timer in step with it. KeyEventQueue
 * decides how many waiting events one call may hand out.
 */
#include "host/keys.h"

#include <algorithm>

#include "pc/pc.h"

namespace retrace::host {

std::optional<PcKey> pcKeyFor(Key key) {
    const auto k = static_cast<int>(key);
    // Letters, digits and the function keys, in the order of the enum.
    static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    // These three ranges rely on the enum listing its keys without gaps in this order. Digit1 to
    // Digit0 give 0x02 to 0x0B, so Digit3 is 0x04; F5 is 0x3B + 4 = 0x3F.
    if (key >= Key::A && key <= Key::Z) return PcKey{letters[k - static_cast<int>(Key::A)]};
    if (key >= Key::Digit1 && key <= Key::Digit0)
        return PcKey{static_cast<uint8_t>(0x02 + (k - static_cast<int>(Key::Digit1)))};
    if (key >= Key::F1 && key <= Key::F10)
        return PcKey{static_cast<uint8_t>(0x3B + (k - static_cast<int>(Key::F1)))};
    static const struct {
        Key key;
        PcKey pc;
    } table[] = {
        {Key::Escape, {0x01}},
        {Key::Minus, {0x0C}},
        {Key::Equals, {0x0D}},
        {Key::Backspace, {0x0E}},
        {Key::Tab, {0x0F}},
        {Key::LeftBracket, {0x1A}},
        {Key::RightBracket, {0x1B}},
        {Key::Enter, {0x1C}},
        {Key::LeftCtrl, {0x1D}},
        {Key::Semicolon, {0x27}},
        {Key::Apostrophe, {0x28}},
        {Key::Grave, {0x29}},
        {Key::LeftShift, {0x2A}},
        {Key::Backslash, {0x2B}},
        {Key::NonUsBackslash, {0x56}},
        {Key::Comma, {0x33}},
        {Key::Period, {0x34}},
        {Key::Slash, {0x35}},
        {Key::RightShift, {0x36}},
        {Key::KeypadMultiply, {0x37}},
        {Key::LeftAlt, {0x38}},
        {Key::Space, {0x39}},
        {Key::CapsLock, {0x3A}},
        {Key::NumLock, {0x45}},
        {Key::ScrollLock, {0x46}},
        {Key::Keypad7, {0x47}},
        {Key::Keypad8, {0x48}},
        {Key::Keypad9, {0x49}},
        {Key::KeypadMinus, {0x4A}},
        {Key::Keypad4, {0x4B}},
        {Key::Keypad5, {0x4C}},
        {Key::Keypad6, {0x4D}},
        {Key::KeypadPlus, {0x4E}},
        {Key::Keypad1, {0x4F}},
        {Key::Keypad2, {0x50}},
        {Key::Keypad3, {0x51}},
        {Key::Keypad0, {0x52}},
        {Key::KeypadPeriod, {0x53}},
        {Key::KeypadEnter, {0x1C, true}},
        {Key::RightCtrl, {0x1D, true}},
        {Key::KeypadDivide, {0x35, true}},
        {Key::RightAlt, {0x38, true}},
        {Key::Home, {0x47, true}},
        {Key::Up, {0x48, true}},
        {Key::PageUp, {0x49, true}},
        {Key::Left, {0x4B, true}},
        {Key::Right, {0x4D, true}},
        {Key::End, {0x4F, true}},
        {Key::Down, {0x50, true}},
        {Key::PageDown, {0x51, true}},
        {Key::Insert, {0x52, true}},
        {Key::Delete, {0x53, true}},
    };
    for (const auto& t : table) {
        if (t.key == key) return t.pc;
    }
    return std::nullopt;
}

void pressKey(Pc& pc, const PcKey& key, std::optional<uint16_t> typed) {
    // The prefix has to come directly before the code it qualifies: Up is sent as E0 48.
    if (key.extended) pc.keyEvent(0xE0);
    pc.keyEvent(key.makeCode);
    if (typed) pc.typeKey(*typed);
}

void releaseKey(Pc& pc, const PcKey& key) {
    if (key.extended) pc.keyEvent(0xE0);
    // A release is the make code with the top bit set: 0x1E becomes 0x9E, and Up is released as E0
    // C8.
    pc.keyEvent(static_cast<uint8_t>(key.makeCode | 0x80));
}

std::optional<PcKey> pcKeyForCharacter(char c) {
    if (c < ' ' || c > '~') return std::nullopt;
    // The main block and the space bar, unshifted before shifted.
    for (uint8_t code = 0x02; code <= 0x39; ++code) {
        for (bool shift : {false, true}) {
            const auto typed = biosKeyFor(PcKey{code}, KeyModifiers{shift});
            if (typed && (*typed & 0xFF) == static_cast<uint8_t>(c)) return PcKey{code};
        }
    }
    return std::nullopt;
}

std::vector<HostKeyEvent> KeyEventQueue::takeDue() {
    std::vector<HostKeyEvent> due;
    std::vector<Key> pressed;
    auto it = queued_.begin();
    for (; it != queued_.end(); ++it) {
        if (it->down) {
            pressed.push_back(it->key);
        } else if (std::find(pressed.begin(), pressed.end(), it->key) != pressed.end()) {
            // A release waits for the next call when its press is in this batch, or the PC would
            // never see the key down. Everything behind it waits too, which keeps the order: A
            // down, A up, B down gives A down first, then A up and B down.
            break;
        }
        due.push_back(*it);
    }
    queued_.erase(queued_.begin(), it);
    return due;
}

void Typematic::press(const PcKey& key, std::optional<uint16_t> biosKey, uint64_t nowNs) {
    // Replaces any key already repeating; that one does not resume when this one is released.
    held_ = Held{key, biosKey, nowNs + kDelayNs};
}

void Typematic::release(const PcKey& key) {
    if (held_ && held_->key == key) held_.reset();
}

int Typematic::repeatsDue(uint64_t nowNs) {
    if (!held_) return 0;
    int n = 0;
    // Steps from the due time, not from `nowNs`, so late calls cause no drift. Pressed at 0 and
    // asked at 600 ms, the repeats due at 500 and about 592 ms give 2, and the next is due at
    // about 683 ms. Counted repeats are used up.
    while (held_->nextNs <= nowNs) {
        ++n;
        held_->nextNs += kPeriodNs;
    }
    return n;
}

// True means the PC got the key; in keyUp true means the opposite, that the release belonged to a
// key in hostKeysHeld_ and nothing was sent.
bool KeyLayer::keyDown(Key hostKey, const KeyModifiers& modifiers, Pc& pc) {
    const auto key = pcKeyFor(hostKey);
    if (!key) return false;
    const auto typed = biosKeyFor(*key, modifiers);
    pressKey(pc, *key, typed);
    typematic_.press(*key, typed, pc.nowNs());
    // Each key is listed once however often its press arrives, so keyUp can erase a single entry
    // and releaseAll sends one release a key.
    if (std::find(held_.begin(), held_.end(), *key) == held_.end()) held_.push_back(*key);
    return true;
}

bool KeyLayer::keyUp(Key hostKey, Pc& pc) {
    if (auto it = std::find(hostKeysHeld_.begin(), hostKeysHeld_.end(), hostKey);
        it != hostKeysHeld_.end()) {
        hostKeysHeld_.erase(it);
        return true;
    }
    const auto key = pcKeyFor(hostKey);
    if (!key) return false;
    if (auto it = std::find(held_.begin(), held_.end(), *key); it != held_.end()) held_.erase(it);
    typematic_.release(*key);
    releaseKey(pc, *key);
    return false;
}

void KeyLayer::releaseAll(Pc& pc) {
    hostKeysHeld_.clear();
    for (const PcKey& k : held_) releaseKey(pc, k);
    held_.clear();
    // Without this the last key would go on repeating after its release.
    typematic_.releaseAll();
}

void KeyLayer::sendRepeats(Pc& pc) {
    // key() may be read only while a key is held, which a count above zero ensures. A repeat is a
    // further press with no release between, and types the word fixed at the first press, whatever
    // the modifiers are now.
    for (int n = typematic_.repeatsDue(pc.nowNs()); n > 0; --n) {
        pressKey(pc, typematic_.key(), typematic_.biosKey());
    }
}

}  // namespace retrace::host
