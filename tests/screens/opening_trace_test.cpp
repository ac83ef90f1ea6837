// The opening through the program: the frame counts of its trace with a fixed clock,
// without keys but the one the any-key screen asks for, and with Escape held from the
// start.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <vector>

#include "tests/support/run_program.h"

namespace retrace {
namespace {

struct Event {
    std::string name;
    bool enter = true;
    uint64_t frame = 0;
    int skip = 0;
};

std::vector<Event> traceOf(const std::string& keys, int frames) {
    const auto r = testing::runRetrace("--headless --clock 12:00:00.00 --keys '" + keys +
                                           "' --frames " + std::to_string(frames) + " --trace -",
                                       "opening");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::regex event(
        R"re(\{"frame":(\d+),"event":"(enter|leave)","screen":"(\w+)",.*"skip":(\d)\})re");
    std::vector<Event> events;
    std::stringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, event)) {
            events.push_back({m[3], m[2] == "enter", std::stoull(m[1]), std::stoi(m[4])});
        }
    }
    return events;
}

// Frames between each enter and its leave, and from each leave to the next enter.
std::vector<std::pair<std::string, uint64_t>> spans(const std::vector<Event>& events,
                                                    std::size_t count) {
    std::vector<std::pair<std::string, uint64_t>> out;
    for (std::size_t k = 1; k < events.size() && out.size() < count; ++k) {
        const std::string what =
            events[k - 1].enter ? events[k - 1].name : "after " + events[k - 1].name;
        out.emplace_back(what, events[k].frame - events[k - 1].frame);
    }
    return out;
}

TEST(OpeningTrace, FrameCountsWithoutKeys) {
    const auto events = traceOf("runAnyKeyScreen+100:space", 6600);
    const auto s = spans(events, 9);
    ASSERT_EQ(s.size(), 9u);
    using P = std::pair<std::string, uint64_t>;
    EXPECT_EQ(s[0], (P{"drawLineArtTitle", 890}));
    EXPECT_EQ(s[1], (P{"after drawLineArtTitle", 140}));
    EXPECT_EQ(s[2], (P{"drawLineArtTitle", 890}));
    EXPECT_EQ(s[3], (P{"after drawLineArtTitle", 0}));
    EXPECT_EQ(s[4].first, "runAnyKeyScreen");
    EXPECT_EQ(s[6], (P{"drawWavyCaption", 0}));
    EXPECT_EQ(s[7], (P{"after drawWavyCaption", 140}));
    // The choreography's 4064 frames and the one-step fade to black of its preparation.
    EXPECT_EQ(s[8], (P{"introText", 4065}));
}

TEST(OpeningTrace, EscapeHeldFromTheStart) {
    const auto events = traceOf("1:esc+100000", 400);
    const auto s = spans(events, 9);
    ASSERT_EQ(s.size(), 9u);
    using P = std::pair<std::string, uint64_t>;
    EXPECT_EQ(s[0], (P{"drawLineArtTitle", 1}));  // frame 1 is the first that sees the key
    EXPECT_EQ(s[1], (P{"after drawLineArtTitle", 1}));
    EXPECT_EQ(s[2], (P{"drawLineArtTitle", 1}));
    EXPECT_EQ(s[4], (P{"runAnyKeyScreen", 0}));
    EXPECT_EQ(s[6], (P{"drawWavyCaption", 0}));
    EXPECT_EQ(s[7], (P{"after drawWavyCaption", 1}));
    // The preparation's fade sees Escape, the fade-in and the hold end after a frame
    // each, and the skip fade takes 64.
    EXPECT_EQ(s[8], (P{"introText", 67}));
    EXPECT_EQ(events[8].skip, 0);
    EXPECT_EQ(events[9].skip, 2);
}

}  // namespace
}  // namespace retrace
