// The walk's data tools refuse what the walk could not use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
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
        rows +=
            (r == 0 || r == 31 ? std::string(32, '#') : "#" + std::string(30, '.') + "#") + "\n";
    std::string leaky = rows;
    leaky[20 * 33 + 31] = '.';  // the east edge of row 20
    std::string walled = rows;
    walled[1 * 33 + 1] = '#';
    const struct {
        std::string name, drawing, message;
    } cases[] = {{"leaky", leaky, "row 20, column 31"},
                 {"walled", walled, "start cell"},
                 {"short", rows.substr(0, 33 * 31), "32 rows"},
                 {"odd", "x" + rows.substr(1), "unknown cell 'x'"}};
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

}  // namespace
}  // namespace retrace
