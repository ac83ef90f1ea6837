// The whole walk: its length from the recording, the overview's stretches, and the
// typed key that ends it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "raycaster/map_walk.h"
#include "runtime/dos.h"
#include "tests/support/rig.h"

namespace retrace {
namespace {

using testing::Rig;
using testing::scratchDir;

std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Frames of a walk on `recording`: entry 0 for its hold, entries 1 to 96 for their
// hold but at least one frame, and one frame for entry 97.
int walkFrames(const std::vector<uint8_t>& recording) {
    auto hold = [&](int entry) {
        return 2 * entry < static_cast<int>(recording.size()) ? recording[2 * entry] : 0;
    };
    int frames = hold(0) + 1;
    for (int entry = 1; entry <= 96; ++entry) frames += std::max(hold(entry), 1);
    return frames;
}

const std::filesystem::path kData = RETRACE_SOURCE_DIR "/data";

TEST(WalkScreen, RecordedTourShowsTheOverviewInItsTwoStretches) {
    const int expected = walkFrames(fileBytes(kData / "3rdrec.rec"));
    ASSERT_GT(expected, 4760) << "the tour must outlast the second overview stretch";

    Rig rig;
    // At the end of frame n the screen shows what walk frame n - 1 presented; the
    // top-left pixel is the ceiling grey 209, or, under the overview, the corner wall
    // texel 128 plus half of it.
    std::map<int, int> cornerByWalkFrame;
    for (int n = 2; n <= expected; ++n) {
        rig.host.atFrame.emplace(
            n, [&, n](Pc& pc) { cornerByWalkFrame[n - 1] = pc.videoMemory()[0]; });
    }
    runMapWalk(rig.demo);
    EXPECT_EQ(static_cast<int>(rig.pc.framesCompleted()), expected);
    EXPECT_EQ(rig.services.skipState, SkipState::Running);
    EXPECT_TRUE(rig.services.files.empty()) << "the recording is closed";

    for (auto [walkFrame, corner] : cornerByWalkFrame) {
        const bool overview =
            (walkFrame >= 558 && walkFrame <= 2147) || (walkFrame >= 3500 && walkFrame <= 4759);
        ASSERT_EQ(corner, overview ? 128 + 104 : 209) << "walk frame " << walkFrame;
    }
}

TEST(WalkScreen, TypedKeyEndsTheWalkAndEarlierKeysDoNot) {
    for (auto [scan, ascii] : {std::pair<uint8_t, uint8_t>{0x39, ' '}, {0x01, 0x1B}}) {
        Rig rig;
        rig.pc.typeKey(0x1C0D);  // typed during an earlier screen
        rig.host.pressKey(100, 103, scan, ascii);
        runMapWalk(rig.demo);
        EXPECT_EQ(rig.pc.framesCompleted(), 100u) << "scan code " << int(scan);
        EXPECT_EQ(rig.services.skipState, SkipState::Running)
            << "the walk hands back a running skip state";
        EXPECT_TRUE(rig.services.files.empty());
    }
}

TEST(WalkScreen, MissingFilesGiveAStillWalkOf97Frames) {
    Rig rig(VideoMode::Vga320x200x256, scratchDir("walk-no-data"));
    rig.host.pictureFrame = 50;
    std::vector<uint8_t> frame50;
    rig.host.atFrame.emplace(
        50, [&](Pc& pc) { frame50.assign(pc.videoMemory(), pc.videoMemory() + 64000); });
    runMapWalk(rig.demo);
    EXPECT_EQ(rig.pc.framesCompleted(), 97u);
    EXPECT_TRUE(std::equal(frame50.begin(), frame50.end(), rig.pc.videoMemory()))
        << "the player stood still";
}

// The program's own trace: the walk's frames between its enter and leave events.
std::map<std::string, int> traceFrames(const std::string& extra) {
    auto dir = scratchDir("walk-trace");
    const auto trace = dir / "trace.jsonl";
    const std::string command = std::string(RETRACE_EXECUTABLE) +
                                " --headless --clock 12:00:00.00 --screen runMapWalk --trace " +
                                trace.string() + " " + extra + " > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::map<std::string, int> frames;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"runMapWalk\"") == std::string::npos) continue;
        const auto at = line.find("\"frame\":") + 8;
        const std::string event = line.find("\"enter\"") != std::string::npos ? "enter" : "leave";
        frames[event] = std::stoi(line.substr(at));
    }
    return frames;
}

TEST(WalkScreen, TraceCountsTheRecordingsFrames) {
    const int expected = walkFrames(fileBytes(kData / "3rdrec.rec"));
    auto frames = traceFrames("");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames["leave"] - frames["enter"], expected);

    // The key is typed as frame 300 of the walk begins, so that frame never runs.
    frames = traceFrames("--keys runMapWalk+300:x");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames["leave"] - frames["enter"], 299);
}

}  // namespace
}  // namespace retrace
