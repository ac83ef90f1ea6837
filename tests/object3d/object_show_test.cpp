// The show's commands, its reader of the recording, and whole showings: their length
// in passes and in display frames, Escape, and the typed "x" that ends the program.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "object3d/renderer.h"
#include "runtime/files.h"
#include "runtime/palette.h"
#include "support/fatal.h"
#include "tests/object3d/show_fixture.h"
#include "tests/support/run_program.h"

namespace retrace {
namespace {

using testing::ShowRig;
using testing::writeAll;

// Runs single commands through runShowCommand and checks the state afterwards. The rows mix lower
// and upper case, and the shifted '>' and '<' with '.' and ',', so both spellings of a command are
// held to one effect. A row with an empty name continues the group above it.
TEST(ShowCommands, TableOfEffects) {
    struct Case {
        const char* name;
        std::function<void(ObjectShowState&)> before;
        char command;
        std::function<void(const ObjectShowState&, ShowRig&)> check;
    };
    // Selects the cubes by hand rather than with 's', which would also set pointCount to 64 and
    // clear the screen. A step of 64 is what makes '.' go from 3968 to 4032 and then stop, as 4032
    // + 64 would reach 4096.
    const auto cubes = [](ObjectShowState& s) {
        s.objectId = 1;
        s.pointStep = 64;
    };
    const Case cases[] = {
        {"'.' short of 4096", [&](auto& s) { cubes(s), s.pointCount = 3968; }, '.',
         [](auto& s, auto&) { EXPECT_EQ(s.pointCount, 4032); }},
        {"'.' at 4032", [&](auto& s) { cubes(s), s.pointCount = 4032; }, '>',
         [](auto& s, auto&) { EXPECT_EQ(s.pointCount, 4032); }},
        {"',' at 64 clears only", [&](auto& s) { cubes(s), s.pointCount = 64; }, ',',
         [](auto& s, auto& r) {
             // At the lowest count the step down is refused, yet the screen is still cleared: the
             // 9 put there beforehand has become 0.
             EXPECT_EQ(s.pointCount, 64);
             EXPECT_EQ(r.rig.pixel(3, 3), 0);
         }},
        {"',' above", [&](auto& s) { cubes(s), s.pointCount = 192; }, '<',
         [](auto& s, auto&) { EXPECT_EQ(s.pointCount, 128); }},
        {"'.' on a model", [](auto& s) { s.objectId = 5, s.pointCount = 4000; }, '.',
         [](auto& s, auto&) { EXPECT_EQ(s.pointCount, 4000); }},
        {"'k' with nothing selected", [](auto& s) { s.velX = 3; }, 'k',
         [](auto& s, auto&) {
             // The depth of a fresh state is 800, so a posZ of 0 shows that 'k' moved the object
             // even with no object selected. As with the other placing keys below, the position
             // depends on objectId, and a velocity left from before is dropped.
             EXPECT_EQ((std::array{s.posX, s.posY, s.posZ, s.velX}),
                       (std::array{0.f, 0.f, 0.f, 0.f}));
         }},
        {"'l' for the teapot", [](auto& s) { s.objectId = 5, s.velZ = 1; }, 'L',
         [](auto& s, auto&) {
             EXPECT_EQ((std::array{s.posX, s.posY, s.posZ, s.velZ}),
                       (std::array{450.f, 0.f, 300.f, 0.f}));
         }},
        {"'u' for the wave", [](auto& s) { s.objectId = 4; }, 'u',
         [](auto& s, auto&) {
             EXPECT_EQ((std::array{s.posX, s.posY, s.posZ}), (std::array{0.f, 1200.f, 800.f}));
         }},
        {"'y' for the spheres", [](auto& s) { s.objectId = 2; }, 'Y',
         [](auto& s, auto&) { EXPECT_EQ(s.posY, -300.f); }},
        {"'m' for the cow", [](auto& s) { s.objectId = 6, s.velY = 2; }, 'm',
         [](auto& s, auto&) {
             EXPECT_EQ((std::array{s.posX, s.posZ, s.velY}), (std::array{0.f, -150.f, 0.f}));
         }},
        {"pushes", [](auto&) {}, 'a', [](auto& s, auto&) { EXPECT_EQ(s.velY, 0.1f); }},
        {"", [](auto&) {}, 'Q', [](auto& s, auto&) { EXPECT_EQ(s.velY, -0.1f); }},
        {"", [](auto&) {}, 'o', [](auto& s, auto&) { EXPECT_EQ(s.velX, -0.1f); }},
        {"", [](auto&) {}, 'P', [](auto& s, auto&) { EXPECT_EQ(s.velX, 0.1f); }},
        {"", [](auto& s) { s.velZ = 0.5f; }, '-', [](auto& s, auto&) { EXPECT_EQ(s.velZ, 0.75f); }},
        {"", [](auto&) {}, '+', [](auto& s, auto&) { EXPECT_EQ(s.velZ, -0.25f); }},
        {"spins", [](auto&) {}, '4', [](auto& s, auto&) { EXPECT_EQ(s.spinY, -0.005f); }},
        {"", [](auto&) {}, '6', [](auto& s, auto&) { EXPECT_EQ(s.spinY, 0.005f); }},
        {"", [](auto&) {}, '8', [](auto& s, auto&) { EXPECT_EQ(s.spinX, -0.005f); }},
        {"", [](auto&) {}, '2', [](auto& s, auto&) { EXPECT_EQ(s.spinX, 0.005f); }},
        {"", [](auto&) {}, '7', [](auto& s, auto&) { EXPECT_EQ(s.spinZ, -0.005f); }},
        {"", [](auto&) {}, '9', [](auto& s, auto&) { EXPECT_EQ(s.spinZ, 0.005f); }},
        {"'z' stops and unturns",
         [](auto& s) { s.angleX = 1, s.angleZ = 2, s.spinY = 3, s.spinZ = 4, s.velX = 5; }, 'Z',
         [](auto& s, auto&) {
             // Only angles and spins are reset.
             EXPECT_EQ((std::array{s.angleX, s.angleZ, s.spinY, s.spinZ}),
                       (std::array{0.f, 0.f, 0.f, 0.f}));
             EXPECT_EQ(s.velX, 5.f) << "the velocity stays";
         }},
        {"'w'", [](auto& s) { s.drawMode = 2; }, 'W',
         [](auto& s, auto& r) {
             // The screen is refilled here too, but with 1, where the point commands and the
             // choice of the cubes leave 0.
             EXPECT_EQ(s.drawMode, 0);
             EXPECT_EQ(r.rig.pixel(3, 3), 1);
         }},
        {"'e'", [](auto&) {}, 'e', [](auto& s, auto&) { EXPECT_EQ(s.drawMode, 1); }},
        {"'r'", [](auto&) {}, 'R', [](auto& s, auto&) { EXPECT_EQ(s.drawMode, 2); }},
        {"others do nothing", [](auto& s) { s.pointCount = 7; }, 'b',
         [](auto& s, auto& r) {
             // An unknown key must leave the screen alone as well, so the 9 from the setup is
             // still there.
             EXPECT_EQ(s.pointCount, 7);
             EXPECT_EQ(s.posZ, 800.f);
             EXPECT_EQ(r.rig.pixel(3, 3), 9);
         }},
        {"cubes", [](auto& s) { s.angleY = 1, s.drawMode = 1; }, 's',
         [](auto& s, auto& r) {
             // The fields are int16_t, so the expected array names its type: bare int literals
             // would deduce an array of int, which does not compare with it.
             EXPECT_EQ((std::array{s.objectId, s.pointCount, s.pointStep}),
                       (std::array<int16_t, 3>{1, 64, 64}));
             EXPECT_EQ((std::array{s.angleY, s.posZ}), (std::array{1.f, 800.f})) << "motion stays";
             EXPECT_EQ(s.drawMode, 1);
             // Choosing an object also loads its palette. DAC components have 6 bits, so 63 is
             // full intensity.
             EXPECT_EQ(r.rig.pc.dac()[255].red, 63);
             EXPECT_EQ(r.rig.pixel(3, 3), 0);
         }},
        {"spheres", [](auto&) {}, 'D',
         [](auto& s, auto& r) {
             EXPECT_EQ((std::array{s.objectId, s.pointCount, s.pointStep}),
                       (std::array<int16_t, 3>{2, 256, 256}));
             EXPECT_EQ(r.rig.pc.dac()[255].green, 47);
         }},
        {"tori", [](auto&) {}, 'f',
         [](auto& s, auto&) {
             EXPECT_EQ((std::array{s.objectId, s.pointCount, s.pointStep}),
                       (std::array<int16_t, 3>{3, 512, 512}));
         }},
        {"wave", [](auto& s) { s.pointCount = 900; }, 'G',
         [](auto& s, auto& r) {
             // The wave starts from no points at all, whatever count the object before it left;
             // here 900 becomes 0.
             EXPECT_EQ((std::array{s.objectId, s.pointCount, s.pointStep}),
                       (std::array<int16_t, 3>{4, 0, 64}));
             EXPECT_EQ(r.rig.pc.dac()[255].blue, 63);
         }},
        {"teapot", [](auto& s) { s.pointStep = 64; }, 'h',
         [](auto& s, auto& r) {
             EXPECT_EQ(s.objectId, 5);
             // A model's count comes from its data, so only a lower bound is checked. Its step is
             // 0, unlike the step of 64 set beforehand.
             EXPECT_GT(s.pointCount, 3000);
             EXPECT_EQ(s.pointStep, 0);
             EXPECT_EQ(r.rig.pc.dac()[255].red, 0);
         }},
        {"cow", [](auto&) {}, 'J',
         [](auto& s, auto&) {
             EXPECT_EQ(s.objectId, 6);
             EXPECT_GT(s.pointCount, 3000);
         }},
    };
    for (const Case& c : cases) {
        // The command character is part of the trace, so a failing row with an empty name can
        // still be told from its neighbours.
        SCOPED_TRACE(std::string(c.name) + " '" + c.command + "'");
        ShowRig r;
        // Fills the 320x200 screen with a value that no command in the table draws. A later pixel
        // of 9 means untouched, 0 means cleared, and 1 means refilled by 'w'. This has to come
        // before the command runs.
        std::fill(r.rig.vram(), r.rig.vram() + 64000, 9);
        c.before(r.show());
        runShowCommand(r.services(), r.show(), static_cast<uint8_t>(c.command));
        c.check(r.show(), r);
    }
    // Quitting leaves by exception and so has no state to check afterwards, which keeps it out of
    // the table.
    for (char quit : {'x', 'X'}) {
        ShowRig r;
        EXPECT_THROW(runShowCommand(r.services(), r.show(), static_cast<uint8_t>(quit)),
                     QuitRequest);
    }
}

// The recording is a row of byte pairs, the hold first and then the key. The four pairs here last
// 1, 1 and 255 frames, and the 258th frame is the first of the last pair.
TEST(ShowRecording, HoldsOfZeroAndOneLastOneFrameAndTheFirstFrameReadsAPair) {
    auto dir = testing::scratchDir("show-reader");
    writeAll(dir / "3drec.001", {0, 's', 1, 'd', 255, 'f', 3, 0});
    ShowRig r(dir);
    auto& s = r.show();
    // With both hold fields at zero no pair is under way, so the first call has to read one at
    // once.
    s.holdCounter = 0;
    s.holdFrames = 0;
    openFile(r.services(), "3drec.001", kShowRecordingFile);
    std::string keys;
    for (int frame = 0; frame < 258; ++frame) {
        advanceRecording(r.services(), s);
        if (frame == 0) {
            EXPECT_EQ(s.bytesConsumed, 2);
        }
        // A pair without a key gives a zero byte, written as '0' to keep it visible in the string
        // compared below.
        keys += static_cast<char>(s.keyByte ? s.keyByte : '0');
    }
    EXPECT_EQ(keys, "sd" + std::string(255, 'f') + "0");
    EXPECT_EQ(s.bytesConsumed, 8);
}

// F(2223): the frame that reads the last pair, each earlier pair lasting its hold but
// at least a frame.
int passesOf(const std::vector<uint8_t>& recording) {
    // Starts at 1 for the last pair, which counts as one pass whatever its hold; the loop adds the
    // 2222 pairs before it. Holds of 0, 1, 255 and 3 followed by nothing give 1 + 1 + 1 + 255 + 3
    // + 2218 = 2479.
    int frame = 1;
    for (int n = 0; n < 2222; ++n) {
        const int at = 2 * n;
        // Past the end of the data the hold counts as 0, so a short or empty recording still costs
        // one pass for each pair not there. An empty one gives 2223.
        const int hold = at < static_cast<int>(recording.size()) ? recording[at] : 0;
        frame += std::max(hold, 1);
    }
    return frame;
}

TEST(ShowRun, PlaysOnePassAFrameOfEachHoldToTheLastPair) {
    auto dir = testing::scratchDir("show-passes");
    // '-' once makes the depth grow by exactly 0.25 a pass, which counts the passes.
    std::vector<uint8_t> recording = {1, '-'};
    // Together with the '-' pair before and the closing pair after, this makes 2223 pairs. Small
    // holds include 0, as at n = 7, and n = 500, 1000, 1500 and 2000 take the longest hold a byte
    // can give.
    for (int n = 2; n <= 2222; ++n) {
        const uint8_t hold = n % 500 == 0 ? 255 : static_cast<uint8_t>(n * 37 % 7);  // 0 to 6
        recording.insert(recording.end(), {hold, 0});
    }
    recording.insert(recording.end(), {250, 0});  // the last pair runs once, whatever its hold
    writeAll(dir / "3drec.001", recording);
    ShowRig r(dir);
    runObjectShow(r.rig.demo);
    auto& s = r.show();
    // The key stays in force for its whole hold, so the first pair's hold of 1 is what keeps the
    // push to a single 0.25. Quarters are exact in a float, which allows the comparison for
    // equality.
    EXPECT_EQ(s.posZ, 800.0f + 0.25f * passesOf(recording));
    // A finished show leaves its count at zero and its file closed, and without Escape the skip
    // state stays Running.
    EXPECT_EQ(s.bytesConsumed, 0);
    EXPECT_TRUE(r.services().files.empty());
    EXPECT_EQ(r.services().skipState, SkipState::Running);
}

// Nothing is written to the scratch directory, so there is no recording to open. The count
// expected is 2223 - 352 = 1871 display frames.
TEST(ShowRun, AMissingRecordingStillEndsAfter2223Reads) {
    auto dir = testing::scratchDir("show-missing");
    ShowRig r(dir);
    runObjectShow(r.rig.demo);
    // No pair holds: 2223 passes, of which the unpaced stretches' 352 share frames.
    EXPECT_EQ(r.rig.pc.framesCompleted(), 2223u - 352u);
}

TEST(ShowRun, EscapeEndsTheShowAfterItsFrameAndATypedXEndsTheProgram) {
    {
        ShowRig r;
        r.rig.host.holdEscapeFrom(40);
        runObjectShow(r.rig.demo);
        EXPECT_EQ(r.services().skipState, SkipState::EscapeSeen);
        // The key reaches the PC as frame 40 ends, in the retrace that the pass under way
        // waits on; that pass ends and polls, and the show returns with no further frame.
        EXPECT_EQ(r.rig.pc.framesCompleted(), 40u);
        // Leaving by Escape tidies up just as the normal end does.
        EXPECT_EQ(r.show().bytesConsumed, 0);
        EXPECT_TRUE(r.services().files.empty());
    }
    {
        ShowRig r;
        // The word is a BIOS keystroke, scan code above and ASCII below. A typed key follows a
        // stricter rule than a recorded one: runShowCommand quits on 'X' as well as 'x', while the
        // keyboard needs the lower case.
        r.rig.pc.typeKey(0x2D00 | 'X');  // upper case: thrown away
        r.rig.pc.typeKey(0x2D00 | 'x');
        // The first pair selects the cubes; the "x" is taken in the second frame, before
        // that frame's command.
        EXPECT_THROW(runObjectShow(r.rig.demo), QuitRequest);
        // The exception skips the reset at the show's end, so the count still stands at the one
        // pair read.
        EXPECT_EQ(r.show().bytesConsumed, 2);
    }
}

// Passes of the committed recording that wait for the retrace: those in fill mode and
// those outside the unpaced stretches.
int pacedPasses(const std::vector<uint8_t>& recording) {
    // Needs the full 4446 bytes, as it indexes the recording without the bounds check that
    // passesOf has; the caller asserts the size first.
    int paced = 0;
    int drawMode = 0;
    for (int n = 0; n < 2223; ++n) {
        const int hold = n == 2222 ? 1 : std::max<int>(recording[2 * n], 1);
        const char key = static_cast<char>(recording[2 * n + 1]);
        if (key == 'w' || key == 'W') drawMode = 0;
        // Both keys become 1 because only zero or not zero matters here, though the show itself
        // tells modes 1 and 2 apart.
        if (key == 'e' || key == 'E' || key == 'r' || key == 'R') drawMode = 1;
        // The stretches are given in bytes consumed, which is 2n + 2 once pair n has been read: 2
        // for the first pair, 4446 for the last. The mode is updated above first, so a key counts
        // for its own pair.
        if (drawMode != 0 || !isUnpacedStretch(static_cast<int16_t>(2 * n + 2))) paced += hold;
    }
    return paced;
}

// A paced pass takes a frame and an unpaced one may share it, so the length in frames lies between
// the two counts rather than at an exact value.
TEST(ShowRun, CommittedShowLastsBetweenItsPacedPassesAndAllItsPasses) {
    const auto recording = testing::readAll(RETRACE_SOURCE_DIR "/data/3drec.001");
    ASSERT_EQ(recording.size(), 4446u);
    const auto result = testing::runRetrace(
        "--headless --clock 12:00:00.00 --screen runObjectShow --trace -", "show-length");
    ASSERT_EQ(result.status, 0) << result.err;
    // The matches point into result.out, which therefore has to outlive them.
    std::smatch enter, leave;
    ASSERT_TRUE(
        std::regex_search(result.out, enter,
                          std::regex(R"("frame":(\d+),"event":"enter","screen":"runObjectShow")")));
    ASSERT_TRUE(
        std::regex_search(result.out, leave,
                          std::regex(R"("frame":(\d+),"event":"leave","screen":"runObjectShow")")));
    const int frames = std::stoi(leave[1]) - std::stoi(enter[1]);
    const int paced = pacedPasses(recording), passes = passesOf(recording);
    EXPECT_GE(frames, paced);
    EXPECT_LE(frames, passes);
    // The upper bound alone would also hold if the unpaced passes waited like the others, so a
    // clear margin is asked for.
    EXPECT_LT(frames, passes - 300) << "the unpaced stretches play visibly faster";
}

// The run starts at the show and would go on to later screens. The trace must name no
// runCircleBlobs and no leave event for the show, yet still close with an end event of status 0.
TEST(ShowRun, TypedXEndsTheProgramWithoutTheRestOfTheSequence) {
    const auto result = testing::runRetrace(
        "--headless --clock 12:00:00.00 --from runObjectShow --keys 'runObjectShow+100:x' --trace "
        "-",
        "show-quit");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("runCircleBlobs"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find(R"("leave","screen":"runObjectShow")"), std::string::npos);
    EXPECT_NE(result.out.find(R"("event":"end","status":0)"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace retrace
