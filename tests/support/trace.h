#pragma once
// The program's event trace, read back: one entry a line, enters and leaves with the
// occurrence of their screen ("drawLineArtTitle#2"), and the end.
#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace retrace::testing {

struct TraceEvent {
    std::string event;   // "enter", "leave" or "end"
    std::string screen;  // with "#k" from the second occurrence on; empty for the end
    uint64_t frame = 0;
};

inline std::vector<TraceEvent> parseTrace(const std::string& text) {
    static const std::regex line(
        R"re(\{"frame":(\d+),"event":"(enter|leave|end)"(,"screen":"(\w+)")?.*\})re");
    std::vector<TraceEvent> out;
    std::map<std::string, int> enters;
    std::stringstream in(text);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (!std::regex_match(l, m, line)) continue;
        TraceEvent e{m[2], m[4], std::stoull(m[1])};
        if (e.event == "enter") ++enters[e.screen];
        if (!e.screen.empty() && enters[e.screen] > 1) {
            const std::string count = std::to_string(enters[e.screen]);
            e.screen += '#';
            e.screen += count;
        }
        out.push_back(e);
    }
    return out;
}

// What is on at the end of frame `frame`: a screen's occurrence entered at C and left
// at L is on in frames C+1 .. L; between a leave at L and the next enter at E the
// driver is "after-SCREEN" in frames L+1 .. E. Empty before the first enter.
inline std::string onAtFrame(const std::vector<TraceEvent>& trace, uint64_t frame) {
    std::string on;
    for (const auto& e : trace) {
        if (e.frame >= frame) break;
        if (e.event == "enter") on = e.screen;
        if (e.event == "leave") on = "after-" + e.screen;
    }
    return on;
}

}  // namespace retrace::testing
