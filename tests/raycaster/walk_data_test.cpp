// The walk's data tools refuse what the walk could not use, and the route tool counts
// the frames in which a wall fills the view.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/support/files.h"

namespace retrace {
namespace {

using testing::runTool;
using testing::scratchDir;

const std::filesystem::path kSource = RETRACE_SOURCE_DIR;

TEST(WalkData, MapToolRefusesAnOpenEdgeOrAWalledStart) {
    auto dir = scratchDir("walk-map-refused");
    std::string rows;
    for (int r = 0; r < 32; ++r)
        rows += (r == 0 || r == 31 ? std::string(32, '#')
                                   : std::string(1, '#') + std::string(30, '.') + '#') +
                "\n";
    std::string leaky = rows;
    leaky[20 * 33 + 31] = '.';  // the east edge of row 20
    std::string walled = rows;
    walled[1 * 33 + 1] = '#';
    const struct {
        std::string name, drawing, message;
    } cases[] = {{"leaky", leaky, "row 20, column 31"},
                 {"walled", walled, "start cell"},
                 {"short", rows.substr(0, 33 * 31), "32 rows"},
                 {"odd", std::string(1, 'x') + rows.substr(1), "unknown cell 'x'"}};
    for (const auto& c : cases) {
        std::ofstream(dir / (c.name + ".txt")) << c.drawing;
        std::string messages;
        EXPECT_NE(runTool("make_wolfmap",
                          (dir / (c.name + ".txt")).string() + " " + (dir / "out.wad").string(),
                          messages),
                  0)
            << c.name;
        EXPECT_NE(messages.find(c.message), std::string::npos) << c.name << ": " << messages;
    }
}

TEST(WalkData, RouteToolNamesTheStepItRefuses) {
    auto dir = scratchDir("walk-route-refused");
    const std::string map = (kSource / "data/wolfmap0.wad").string();
    std::string longRoute;
    for (int i = 0; i < 50; ++i) longRoute += "walk 1\npause 1\n";
    const struct {
        std::string name, route, message;
    } cases[] = {
        {"wall", "pause 4900\nwalk 20\n", "line 2 (walk 20): walks into a wall"},
        {"entries", longRoute, "line 99 (walk 1): the route needs more than 98 entries"},
        {"short", "pause 100\n", "ends before the overview's second stretch"},
        {"verb", "pause 10\njump 3\n", "line 2 (jump 3): unknown step"},
    };
    for (const auto& c : cases) {
        std::ofstream(dir / (c.name + ".txt")) << c.route;
        std::string messages;
        EXPECT_NE(runTool("make_walk_recording",
                          map + " " + (dir / (c.name + ".txt")).string() + " " +
                              (dir / "out.rec").string(),
                          messages),
                  0)
            << c.name;
        EXPECT_NE(messages.find(c.message), std::string::npos) << c.name << ": " << messages;
    }
}

// The figures the route tool prints: sampled frames in which a wall fills the view
// right of the overview, and in which the centre strip is 150 rows or more.
struct WallFigures {
    int fullView = -1, tallCentre = -1, sampled = -1;
};

WallFigures wallFigures(const std::string& route, std::string& messages) {
    auto dir = scratchDir("walk-route-figures");
    std::ofstream(dir / "route.txt") << route;
    WallFigures f;
    if (runTool("make_walk_recording",
                (kSource / "data/wolfmap0.wad").string() + " " + (dir / "route.txt").string() +
                    " " + (dir / "out.rec").string(),
                messages) != 0)
        return f;
    const auto at = messages.find("overview in ");
    const auto centre = messages.find("or more in ");
    if (at == std::string::npos || centre == std::string::npos) return f;
    int sampledAgain = -1;
    std::sscanf(messages.c_str() + at, "overview in %d of %d", &f.fullView, &f.sampled);
    std::sscanf(messages.c_str() + centre, "or more in %d of %d", &f.tallCentre, &sampledAgain);
    EXPECT_EQ(sampledAgain, f.sampled);
    return f;
}

// The committed tour keeps walls out of the view; a walk that stands at the start
// facing the north wall, 33 units off, has one filling every sampled frame.
TEST(WalkData, RouteToolCountsTheFramesAWallFills) {
    std::ifstream in(kSource / "data/src/3rdrec-route.txt");
    const std::string tour{std::istreambuf_iterator<char>(in), {}};
    std::string messages;
    const WallFigures committed = wallFigures(tour, messages);
    ASSERT_GT(committed.sampled, 476) << messages;
    EXPECT_LE(committed.fullView * 100, committed.sampled * 3) << messages;
    EXPECT_LE(committed.tallCentre * 100, committed.sampled * 8) << messages;

    const WallFigures staring = wallFigures("pause 4900\n", messages);
    EXPECT_EQ(staring.sampled, 497) << messages;  // 4900 frames and 78 of padding
    EXPECT_EQ(staring.fullView, staring.sampled) << messages;
    EXPECT_EQ(staring.tallCentre, staring.sampled) << messages;
}

}  // namespace
}  // namespace retrace
