// The walk's map and recording are rebuilt from their sources byte for byte, and the
// tools refuse what the walk could not use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/rig.h"

namespace retrace {
namespace {

using testing::scratchDir;

const std::filesystem::path kSource = RETRACE_SOURCE_DIR;
const std::filesystem::path kTools = RETRACE_BINARY_DIR;

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a tool; returns its exit status and leaves its messages in `messages`.
int run(const std::string& tool, const std::string& args, std::string& messages) {
    auto log = scratchDir("walk-tool-log") / "log.txt";
    const std::string command =
        (kTools / tool).string() + " " + args + " > " + log.string() + " 2>&1";
    const int status = std::system(command.c_str());
    messages = contents(log);
    return status;
}

TEST(WalkData, CommittedFilesMatchTheirSources) {
    auto dir = scratchDir("walk-data");
    std::string messages;
    ASSERT_EQ(run("make_wolfmap",
                  (kSource / "data/src/wolfmap0.txt").string() + " " + (dir / "map.wad").string(),
                  messages),
              0)
        << messages;
    EXPECT_EQ(contents(dir / "map.wad"), contents(kSource / "data/wolfmap0.wad"));
    ASSERT_EQ(
        run("make_walk_recording",
            (dir / "map.wad").string() + " " + (kSource / "data/src/3rdrec-route.txt").string() +
                " " + (dir / "tour.rec").string(),
            messages),
        0)
        << messages;
    EXPECT_EQ(contents(dir / "tour.rec"), contents(kSource / "data/3rdrec.rec"));
    EXPECT_EQ(contents(dir / "tour.rec").size(), 196u);
}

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
        EXPECT_NE(
            run("make_wolfmap",
                (dir / (c.name + ".txt")).string() + " " + (dir / "out.wad").string(), messages),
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
        EXPECT_NE(
            run("make_walk_recording",
                map + " " + (dir / (c.name + ".txt")).string() + " " + (dir / "out.rec").string(),
                messages),
            0)
            << c.name;
        EXPECT_NE(messages.find(c.message), std::string::npos) << c.name << ": " << messages;
    }
}

}  // namespace
}  // namespace retrace
