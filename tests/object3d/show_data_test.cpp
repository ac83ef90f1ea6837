// The show's models and recording fit the show, and the score compiler refuses what would not give
// a full showing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/object3d/show_fixture.h"
#include "tests/support/files.h"

namespace retrace {
namespace {

using testing::readAll;
using testing::runTool;
using testing::scratchDir;

const std::filesystem::path kSource = RETRACE_SOURCE_DIR;

// Checks the shipped models against what the loader expects, so that a changed data file fails
// here and not as a cut or partly filled object on screen.
TEST(ShowData, ModelsFitTheArraysAndSpanTheCoordinates) {
    for (const char* name : {"hiteapot.3do", "cow.3do"}) {
        const auto bytes = readAll(kSource / "data" / name);
        ASSERT_GE(bytes.size(), 6u);
        const int count = bytes[0] | bytes[1] << 8;
        EXPECT_GT(count, 3500) << name;
        // 4097 is the most the loader keeps; a larger count would be cut.
        EXPECT_LE(count, 4097) << name;
        // An exact size rules out both missing vertices and trailing bytes.
        EXPECT_EQ(bytes.size(), 6u + 3u * count) << name;
        int widest = 0;
        for (int axis = 0; axis < 3; ++axis) {
            int low = 255, high = 0;
            for (int k = 0; k < count; ++k) {
                low = std::min<int>(low, bytes[6 + 3 * k + axis]);
                high = std::max<int>(high, bytes[6 + 3 * k + axis]);
            }
            // Only the widest of the three axes has to come near the full span of 255; the others
            // may be narrower.
            widest = std::max(widest, high - low);
        }
        EXPECT_GE(widest, 250) << name << " is scaled to fill -128..127";
    }
}

TEST(ShowData, ScoreCompilerNamesTheLineItRefuses) {
    auto dir = scratchDir("show-score-refused");
    std::string full;
    for (int i = 0; i < 2223; ++i) full += "wait 1\n";
    const struct {
        std::string name, score, message;
    } cases[] = {
        {"short", "cubes\nwait 300\n",
         "line 2 (wait 300): the score ends after 3 pairs; a showing reads exactly 2223"},
        {"long", full + "more\n", "line 2224 (more): the score needs more than 2223 pairs"},
        {"landmark", "cubes\nat pair 3\n", "line 2 (at pair 3): the next pair is pair 2, not 3"},
        {"word", "; a note\ncubes 5\njump 3\n", "line 3 (jump 3): unknown command 'jump'"},
        {"repeat", "repeat 3\nmore\n", "line 1 (repeat 3): repeat without its end"},
        {"far", "push-away 255\nrepeat 2222\nwait 1\nend\n",
         "sends the object more than 20000 units away"},
    };
    for (const auto& c : cases) {
        std::ofstream(dir / (c.name + ".txt")) << c.score;
        std::string messages;
        // A refusal needs both a non-zero status and the expected message.
        EXPECT_NE(runTool("make_show_recording",
                          (dir / (c.name + ".txt")).string() + " " + (dir / "out.001").string(),
                          messages),
                  0)
            << c.name;
        EXPECT_NE(messages.find(c.message), std::string::npos) << c.name << ": " << messages;
    }
    // The counterpart that must pass: exactly 2223 pairs, written with a repeat, give 2 * 2223 =
    // 4446 bytes.
    std::ofstream(dir / "full.txt") << "repeat 2223\n  wait 1\nend\n";
    std::string messages;
    EXPECT_EQ(runTool("make_show_recording",
                      (dir / "full.txt").string() + " " + (dir / "out.001").string(), messages),
              0)
        << messages;
    EXPECT_EQ(readAll(dir / "out.001").size(), 4446u);
}

}  // namespace
}  // namespace retrace
