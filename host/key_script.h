#pragma once
// Scripted keyboard: "600:esc,runAnyKeyScreen+210:space,drawLineArtTitle#2+5:x+4".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace retrace::host {

struct ScriptKey {
    uint8_t scanCode = 0;
    uint8_t ascii = 0;  // 0 for an extended key
};

// A moment of the run: a global frame number, or a screen's n-th enter plus an offset
// ("600", "runAnyKeyScreen+210", "drawLineArtTitle#2+5").
struct When {
    std::optional<uint64_t> frame;
    std::string screen;
    int occurrence = 1;
    uint64_t offset = 0;
};

// Empty on success, else what is wrong with `text`.
std::string parseWhen(const std::string& text, When& when);

struct ScriptedEvent : When {
    ScriptKey key;
    uint64_t holdFrames = 2;
    std::string text;  // as the script gives it
};

struct KeyScriptResult {
    std::vector<ScriptedEvent> events;
    std::string error;  // names the bad item
};

KeyScriptResult parseKeyScript(const std::string& script);

// The key a name stands for: esc, enter, space, tab, backspace, left, right, up, down
// in any case (and escape, return, spacebar), or one printable character.
std::optional<ScriptKey> keyByName(const std::string& name);
// The names keyByName knows, for a message.
std::string keyNames();

}  // namespace retrace::host
