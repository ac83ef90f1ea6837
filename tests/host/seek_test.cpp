// --at: a run taken to a moment shows exactly what the run played through shows there.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace retrace {
namespace {

using testing::runRetrace;

// The clock at which the jump of old showed other pictures than the run played through.
constexpr const char* kRun = "--headless --clock 07:13:42.57 ";

// "LABEL FRAME mode=... framebuffer=... palette=... picture=..." by label.
std::map<std::string, std::string> checksumLines(const std::string& text) {
    std::map<std::string, std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const auto blank = line.find(' ');
        if (blank != std::string::npos) lines[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return lines;
}

TEST(Seek, EveryMomentShowsWhatTheRunPlayedThroughShowsThere) {
    // --at, and the moment of the run played through whose checksums it must have: by
    // the same name, or by frame where a checksum cannot name it (a screen's +0 is the
    // frame that ended before it; a time). Every screen, the driver's gaps, both ends
    // of the long screens, and the hidden part.
    const struct {
        const char* at;
        const char* playedThrough;
        const char* tail = "";
    } cases[] = {
        {"drawLineArtTitle+450", "drawLineArtTitle+450"},
        {"after-drawLineArtTitle+70", "after-drawLineArtTitle+70"},  // the 140-frame wait
        {"drawLineArtTitle#2+300", "drawLineArtTitle#2+300"},
        {"runAnyKeyScreen+100", "runAnyKeyScreen+100"},              // 640x480, 16 colours
        {"after-drawWavyCaption+100", "after-drawWavyCaption+100"},  // the caption held
        {"introText+700", "introText+700"},
        {"introText+3950", "introText+3950"},
        {"runSphereMapping+900", "runSphereMapping+900"},
        {"runZoomDistort+1900", "runZoomDistort+1900"},
        {"after-runZoomDistort+15", "after-runZoomDistort+15"},  // the 31-step fade
        {"runColouredLights+600", "runColouredLights+600"},
        {"runObjectShow+0", "11552"},
        {"runObjectShow+3600", "runObjectShow+3600"},
        {"runObjectShow+12500", "runObjectShow+12500"},  // the show's far end
        {"runCircleBlobs+0", "24113"},
        {"runCircleBlobs+1200", "runCircleBlobs+1200"},
        {"runPlasmaInBlobs+100", "runPlasmaInBlobs+100"},
        {"runPlasmaInBlobs+2750", "runPlasmaInBlobs+2750"},
        {"runMapWalk+3000", "runMapWalk+3000"},
        {"runMapWalk+5000", "runMapWalk+5000"},            // the walk's far end
        {"after-runMapWalk+200", "after-runMapWalk+200"},  // the final fade
        {"20000", "20000"},
        {"3:00.0", "12532"},  // the frame the beam draws 180 s in
        {"runHiddenPart+250", "runHiddenPart+250", "-copper"},
        {"runHiddenPart+1500", "runHiddenPart+1500", "-copper"},
        {"runHiddenPart+3600", "runHiddenPart+3600", "-copper"},  // its last phase's end
    };
    std::string normal, hidden;
    for (const auto& c : cases) (*c.tail ? hidden : normal) += std::string(",") + c.playedThrough;
    auto played = checksumLines(
        runRetrace(std::string(kRun) + "--checksums - --checksum-frames " + normal.substr(1),
                   "seek-played")
            .out);
    for (auto& [label, line] :
         checksumLines(runRetrace(std::string(kRun) + "--checksums - --checksum-frames " +
                                      hidden.substr(1) + " -- -copper",
                                  "seek-played-hidden")
                           .out))
        played[label] = line;

    std::vector<std::future<testing::ProgramResult>> runs;
    int i = 0;
    for (const auto& c : cases) {
        const std::string& line = played[c.playedThrough];
        ASSERT_FALSE(line.empty()) << c.playedThrough;
        const std::string frame = line.substr(0, line.find(' '));
        const std::string args = std::string(kRun) + "--at " + c.at + " --frames " + frame +
                                 " --checksums - --checksum-frames " + frame + " -- " + c.tail;
        runs.push_back(std::async(std::launch::async, [args, n = i++] {
            return runRetrace(args, "seek-at-" + std::to_string(n));
        }));
    }
    i = 0;
    for (const auto& c : cases) {
        const auto r = runs[static_cast<std::size_t>(i++)].get();
        EXPECT_EQ(r.status, 0) << c.at << ": " << r.err;
        const auto at = checksumLines(r.out);
        ASSERT_EQ(at.size(), 1u) << c.at << ": " << r.out;
        EXPECT_EQ(at.begin()->second, played[c.playedThrough]) << "--at " << c.at;
    }
}

TEST(Seek, TheTraceSaysWhereTheRunWentAndGoesOnAsThePlayedThroughOne) {
    const std::string played = runRetrace(std::string(kRun) + "--trace -", "seek-trace-played").out;
    const auto r = runRetrace(std::string(kRun) + "--at blobs+1200 --trace -", "seek-trace-at");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string seekLine =
        R"({"frame":25313,"event":"seek","from":0,"to":"runCircleBlobs+1200"})";
    ASSERT_EQ(r.out.substr(0, r.out.find('\n')), seekLine);
    // From the blobs' leave on, line for line the run played through.
    const auto leave = played.find(R"({"frame":26011,"event":"leave","screen":"runCircleBlobs")");
    ASSERT_NE(leave, std::string::npos) << played;
    EXPECT_EQ(r.out.substr(seekLine.size() + 1), played.substr(leave));

    // --from is --at SCREEN+0, the frame that ended as the screen before it returned:
    // its leave and the screen's enter follow the seek at once.
    const auto from =
        runRetrace(std::string(kRun) + "--from plasma --frames 26012 --trace -", "seek-trace-from");
    EXPECT_EQ(
        from.out,
        R"({"frame":26011,"event":"seek","from":0,"to":"runPlasmaInBlobs+0"})"
        "\n"
        R"({"frame":26011,"event":"leave","screen":"runCircleBlobs","skip":0})"
        "\n"
        R"({"frame":26011,"event":"enter","screen":"runPlasmaInBlobs","rng":7149795,"skip":0})"
        "\n"
        R"({"frame":26012,"event":"end","status":0})"
        "\n");
}

TEST(Seek, AMomentTheRunDoesNotReachOrCannotReadExitsTwoWithTheRange) {
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--at runMapWalk+9000",
         "--at runMapWalk+9000: it lies past the end of the run; the run's moments are frames 0 "
         "to 34075, virtual time 0:00.0 to 8:07.3"},
        {"--at 9:00.0", "the run's moments are frames 0 to 34075"},
        {"--at 500 --frames 400", "the run's moments are frames 0 to 400"},
        {"--at sphere+5 -- -copper",
         "--at runSphereMapping+5: the run never enters runSphereMapping; its screens: "
         "runHiddenPart; the run's moments are frames 0 to 3607"},
        {"--at title#3+5", "the run never enters drawLineArtTitle a 3. time"},
        {"--at walk-5", "bad moment 'walk-5': a moment is SCREEN+N, after-SCREEN+N"},
        {"--at 1:5", "bad moment '1:5'"},
        {"--at after-100", "bad moment 'after-100'"},
        {"--at nowhere+5", "unknown screen 'nowhere'; the screens are: runHiddenPart"},
        {"--at 5 --screen zoom", "--screen and --at both say where the run starts"},
    };
    for (const auto& c : cases) {
        const auto r = runRetrace(std::string(kRun) + c.args, "seek-bad");
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
}

}  // namespace
}  // namespace retrace
