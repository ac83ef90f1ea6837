#include "host/key_script.h"

#include <charconv>
#include <cstring>
#include <sstream>

namespace retrace::host {

namespace {

bool parseNumber(const std::string& s, uint64_t& v) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

std::optional<ScriptKey> keyForCharacter(char c) {
    // Set-1 make codes of the main block, unshifted and shifted rows.
    static const char* const rows[][2] = {
        {"1234567890-=", "!@#$%^&*()_+"},
        {"qwertyuiop[]", "QWERTYUIOP{}"},
        {"asdfghjkl;'`", "ASDFGHJKL:\"~"},
        {"\\zxcvbnm,./", "|ZXCVBNM<>?"},
    };
    static const uint8_t firstCode[] = {0x02, 0x10, 0x1E, 0x2B};
    for (int r = 0; r < 4; ++r) {
        for (int shifted = 0; shifted < 2; ++shifted) {
            const char* p = std::strchr(rows[r][shifted], c);
            if (c != 0 && p) {
                int index = static_cast<int>(p - rows[r][shifted]);
                return ScriptKey{static_cast<uint8_t>(firstCode[r] + index),
                                 static_cast<uint8_t>(c)};
            }
        }
    }
    if (c == ' ') return ScriptKey{0x39, ' '};
    return std::nullopt;
}

std::optional<ScriptKey> keyByName(const std::string& name) {
    static const struct {
        const char* name;
        ScriptKey key;
    } named[] = {
        {"esc", {0x01, 0x1B}}, {"enter", {0x1C, 0x0D}},     {"space", {0x39, 0x20}},
        {"tab", {0x0F, 0x09}}, {"backspace", {0x0E, 0x08}}, {"left", {0x4B, 0}},
        {"right", {0x4D, 0}},  {"up", {0x48, 0}},           {"down", {0x50, 0}},
    };
    for (const auto& n : named) {
        if (name == n.name) return n.key;
    }
    if (name.size() == 1 && name[0] > ' ' && name[0] < 127) return keyForCharacter(name[0]);
    return std::nullopt;
}

std::string parseWhen(const std::string& text, When& when) {
    uint64_t n = 0;
    if (parseNumber(text, n)) {
        when.frame = n;
        return {};
    }
    const auto plus = text.find('+');
    if (plus == std::string::npos || !parseNumber(text.substr(plus + 1), when.offset)) {
        return "WHEN must be a frame or SCREEN+N, not '" + text + "'";
    }
    std::string screen = text.substr(0, plus);
    if (auto hash = screen.find('#'); hash != std::string::npos) {
        uint64_t occ = 0;
        if (!parseNumber(screen.substr(hash + 1), occ) || occ == 0 || occ > 1000) {
            return "bad occurrence '" + screen.substr(hash) + "'";
        }
        when.occurrence = static_cast<int>(occ);
        screen = screen.substr(0, hash);
    }
    if (screen.empty()) return "WHEN must name a screen before '+'";
    when.screen = screen;
    return {};
}

KeyScriptResult parseKeyScript(const std::string& script) {
    KeyScriptResult result;
    if (script.empty()) return result;
    std::stringstream ss(script);
    std::string item;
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
        if (auto plus = keyPart.rfind('+'); plus != std::string::npos && plus > 0) {
            uint64_t hold = 0;
            if (!parseNumber(keyPart.substr(plus + 1), hold) || hold == 0) {
                result.error =
                    bad + "the hold '" + keyPart.substr(plus + 1) + "' is not a frame count";
                return result;
            }
            ev.holdFrames = hold;
            keyPart = keyPart.substr(0, plus);
        }
        auto key = keyByName(keyPart);
        if (!key) {
            result.error = bad + "unknown key '" + keyPart + "'";
            return result;
        }
        ev.key = *key;
        if (std::string e = parseWhen(when, ev); !e.empty()) {
            result.error = bad + e;
            return result;
        }
        result.events.push_back(ev);
    }
    return result;
}

}  // namespace retrace::host
