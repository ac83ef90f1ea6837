/*
 * Parses the scripted keyboard's text into events, each with a moment, a key and a hold time.
 * parseKeyScript splits the script at commas, then each item at its first colon, and passes the
 * halves to parseWhen and keyByName. Parsing stops at the first bad item, whose message is left in
 * the result's error; events read before it stay in the list, so a caller must look at the error
 * first.
 */
#include "host/key_script.h"

#include <cctype>
#include <sstream>

#include "host/keys.h"
#include "host/screen_names.h"
#include "support/numbers.h"

namespace retrace::host {

namespace {

struct NamedKey {
    const char* name;
    ScriptKey key;
};

// The keys by name; after the first, a name's usual other spellings.
constexpr NamedKey kNamedKeys[] = {
    {"esc", {0x01, 0x1B}},    {"escape", {0x01, 0x1B}},    {"enter", {0x1C, 0x0D}},
    {"return", {0x1C, 0x0D}}, {"space", {0x39, 0x20}},     {"spacebar", {0x39, 0x20}},
    {"tab", {0x0F, 0x09}},    {"backspace", {0x0E, 0x08}}, {"left", {0x4B, 0}},
    {"right", {0x4D, 0}},     {"up", {0x48, 0}},           {"down", {0x50, 0}},
};

}  // namespace

std::optional<ScriptKey> keyByName(const std::string& name) {
    // A name in any case ("Esc", "SPACE"); a single character is typed as itself, so
    // "x" and "X" differ.
    if (name.size() > 1) {
        std::string lower;
        for (const char c : name)
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const auto& n : kNamedKeys) {
            if (lower == n.name) return n.key;
        }
        return std::nullopt;
    }
    // The space itself is refused here and has to be given by name.
    if (name.size() == 1 && name[0] > ' ' && name[0] < 127) {
        if (auto key = pcKeyForCharacter(name[0])) {
            // The scan code names the physical key and the ascii byte the character, so "x" and
            // "X" share a scan code and differ in ascii.
            return ScriptKey{key->makeCode, static_cast<uint8_t>(name[0])};
        }
    }
    return std::nullopt;
}

std::string keyNames() {
    std::string out;
    for (const auto& n : kNamedKeys) out += std::string(n.name) + ", ";
    return out + "or one printable character";
}

// Tries a plain frame number first, then SCREEN+N with an optional #occurrence. For
// "drawLineArtTitle#2+5" the offset is 5, the occurrence 2 and the screen what stands before the
// '#'. The offset is stored before the screen is checked, so `when` may be half filled after an
// error and counts only when the returned text is empty.
std::string parseWhen(const std::string& text, When& when) {
    uint64_t n = 0;
    if (parseUnsigned(text, n)) {
        when.frame = n;
        return {};
    }
    const auto plus = text.find('+');
    if (plus == std::string::npos || !parseUnsigned(text.substr(plus + 1), when.offset)) {
        return "WHEN must be a frame or SCREEN+N, not '" + text + "'";
    }
    std::string screen = text.substr(0, plus);
    if (auto hash = screen.find('#'); hash != std::string::npos) {
        uint64_t occ = 0;
        // Occurrences count from 1, and the upper limit keeps the cast to int in range.
        if (!parseUnsigned(screen.substr(hash + 1), occ) || occ == 0 || occ > 1000) {
            return "bad occurrence '" + screen.substr(hash) + "'";
        }
        when.occurrence = static_cast<int>(occ);
        screen = screen.substr(0, hash);
    }
    if (screen.empty()) return "WHEN must name a screen before '+'";
    const auto name = resolveScreen(screen);
    if (!name) return unknownScreen(screen);
    when.screen = *name;
    return {};
}

KeyScriptResult parseKeyScript(const std::string& script) {
    KeyScriptResult result;
    if (script.empty()) return result;
    std::stringstream ss(script);
    std::string item;
    // A trailing comma adds no item, but an empty item between two commas is an error, having no
    // colon.
    while (std::getline(ss, item, ',')) {
        const std::string bad = "--keys: bad event '" + item + "': ";
        // WHEN never holds a ':', so the first one ends it (the key may be ':' itself).
        const auto colon = item.find(':');
        if (colon == std::string::npos || colon == 0) {
            result.error = bad + "expected WHEN:KEY";
            return result;
        }
        const std::string when = item.substr(0, colon);
        std::string keyPart = item.substr(colon + 1);
        ScriptedEvent ev;
        // The last '+' starts the hold unless it is the first character, so '+' can be a key too:
        // "x+4" holds x for 4 frames, "++4" holds '+' for 4, and "+" alone is the key with the
        // default hold.
        if (auto plus = keyPart.rfind('+'); plus != std::string::npos && plus > 0) {
            uint64_t hold = 0;
            if (!parseUnsigned(keyPart.substr(plus + 1), hold) || hold == 0) {
                result.error =
                    bad + "the hold '" + keyPart.substr(plus + 1) + "' is not a frame count";
                return result;
            }
            ev.holdFrames = hold;
            keyPart = keyPart.substr(0, plus);
        }
        auto key = keyByName(keyPart);
        if (!key) {
            result.error = bad + "unknown key '" + keyPart + "'; the keys are " + keyNames();
            return result;
        }
        ev.key = *key;
        ev.text = item;
        // The event is itself a When, so its moment is filled in place.
        if (std::string e = parseWhen(when, ev); !e.empty()) {
            result.error = bad + e;
            return result;
        }
        result.events.push_back(ev);
    }
    return result;
}

}  // namespace retrace::host
