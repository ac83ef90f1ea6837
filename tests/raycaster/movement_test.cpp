// The walk's movement and its reader of the recording.
#include <gtest/gtest.h>

#include <vector>

#include "pc/pc.h"
#include "raycaster/movement.h"
#include "runtime/files.h"
#include "tests/raycaster/walk_fixture.h"
#include "tests/support/rig.h"

namespace retrace {
namespace {

using testing::Rig;
using testing::walkInOpenGrid;
using testing::walkOn;

// Puts the keys of one recorded key byte into keyState, from which movePlayer takes its input, so
// call it before the move. Value 1 raises the heading by one degree, 2 lowers it, 4 steps forward
// and 8 steps back; sums combine.
void hold(WalkState& w, int16_t keyByte) {
    splitKeyByte(w, keyByte);
}

// A step is 3 units long, and each axis is rounded to the nearest whole unit on its own. At 45
// degrees both parts are 2.12 and give 2; at 30 degrees the x part is 2.598 and gives 3. Heading
// 360 must move exactly as 0 does.
TEST(WalkMovement, ForwardStepAlongTheHeading) {
    const struct {
        int16_t heading;
        int x, y;
    } cases[] = {
        {90, 500, 497},  // north: y falls
        {45, 502, 498},  // dx = dy = 2
        {30, 503, 499},  // 3 x sin 30 is 1.4999: dy = 1
        {0, 503, 500},  {360, 503, 500}, {180, 497, 500}, {270, 500, 503},
    };
    Rig rig;
    for (const auto& c : cases) {
        WalkState w = walkInOpenGrid();
        w.playerX = 500;
        w.playerY = 500;
        w.playerAngle = c.heading;
        hold(w, 4);
        movePlayer(rig.services, w);
        EXPECT_EQ(w.playerX, c.x) << "heading " << c.heading;
        EXPECT_EQ(w.playerY, c.y) << "heading " << c.heading;
    }
}

// The axes are tested separately. Cells are 64 units wide, so the open one spans 64 to 127: x
// would go from 127 to 129, inside the wall, and is refused, while y still goes from 100 to 98.
TEST(WalkMovement, SlidesAlongAWallThatBlocksOneAxis) {
    Rig rig;
    WalkState w = walkOn({"###", "#.#", "###"});
    w.playerX = 127;
    w.playerY = 100;
    w.playerAngle = 45;
    hold(w, 4);
    movePlayer(rig.services, w);
    EXPECT_EQ(w.playerX, 127);
    EXPECT_EQ(w.playerY, 98);
}

// Both 0 and 360 are headings the walk can rest on. It wraps only past them: 360 + 1 gives 1 and 0
// - 1 gives 359, but 359 + 1 stays 360. With both turn keys held, the turns cancel.
TEST(WalkMovement, TurnsWrapAtBothEnds) {
    Rig rig;
    const struct {
        int16_t from;
        int16_t keyByte;
        int16_t to;
    } cases[] = {{360, 1, 1}, {0, 2, 359}, {359, 1, 360}, {1, 2, 0}, {90, 3, 90}};
    for (const auto& c : cases) {
        WalkState w = walkInOpenGrid();
        w.playerAngle = c.from;
        hold(w, c.keyByte);
        movePlayer(rig.services, w);
        EXPECT_EQ(w.playerAngle, c.to) << "from " << c.from << " keys " << c.keyByte;
    }
}

TEST(WalkMovement, KeyBytesCombine) {
    Rig rig;
    // 5: the turn comes first, so the step goes along the new heading.
    WalkState w = walkInOpenGrid();
    w.playerX = w.playerY = 500;
    w.playerAngle = 89;
    hold(w, 5);
    movePlayer(rig.services, w);
    EXPECT_EQ(w.playerAngle, 90);
    EXPECT_EQ(w.playerX, 500);
    EXPECT_EQ(w.playerY, 497);

    // 12: forward and back in one frame; back where it began unless a step was blocked.
    w.playerAngle = 0;
    hold(w, 12);
    movePlayer(rig.services, w);
    // The position carries over from the step north above, so y is still 497.
    EXPECT_EQ(w.playerX, 500);
    EXPECT_EQ(w.playerY, 497);
    WalkState nearWall = walkOn({"###", "#.#", "###"});
    // Forward would reach 126 + 3 = 129 and is refused, so the step back starts from 126 rather
    // than 129.
    nearWall.playerX = 126;
    nearWall.playerY = 96;
    nearWall.playerAngle = 0;
    hold(nearWall, 12);
    movePlayer(rig.services, nearWall);
    EXPECT_EQ(nearWall.playerX, 123) << "forward blocked by the wall at 128, back applied";
}

TEST(WalkMovement, KeyByteSplitsGreedily) {
    for (int keyByte : {0, 1, 2, 5, 6, 9, 12, 15, 16, 17, 100, 255}) {
        WalkState w;
        splitKeyByte(w, static_cast<int16_t>(keyByte));
        // From 15 up all four keys are held, which a plain mask of the low bits would not give: 16
        // would hold none, and 100 only the forward key.
        const int k = keyByte >= 15 ? 15 : keyByte;
        EXPECT_EQ(w.keyState[75], (k >> 0) & 1) << keyByte;
        EXPECT_EQ(w.keyState[77], (k >> 1) & 1) << keyByte;
        EXPECT_EQ(w.keyState[72], (k >> 2) & 1) << keyByte;
        EXPECT_EQ(w.keyState[80], (k >> 3) & 1) << keyByte;
    }
}

TEST(WalkMovement, NoLookUpLeavesTheGrid) {
    // A grid without walls (a missing map): the edge of the world stops the player,
    // and a position off the grid marks no texel.
    Rig rig;
    WalkState w;
    buildViewTables(w);
    // One step from here would reach (-1, 2048), off the grid on both axes, so neither coordinate
    // may change.
    w.playerX = 1;
    w.playerY = 2046;
    w.playerAngle = 225;  // south-west
    hold(w, 4);
    for (int frame = 0; frame < 10; ++frame) movePlayer(rig.services, w);
    EXPECT_EQ(w.playerX, 1);
    EXPECT_EQ(w.playerY, 2046);
    EXPECT_TRUE(isWallAt(w, -1, 100));
    EXPECT_TRUE(isWallAt(w, 100, 2048));
    EXPECT_FALSE(isWallAt(w, 0, 2047));

    const auto before = w.overviewMap;
    // A texel covers 16 units, and integer division turns -1 and -15 into texel 0. A range check
    // made only after dividing would let them mark the map's edge.
    for (auto [x, y] : {std::pair{-1, 5}, {5, -15}, {2048, 5}, {5, 2048}, {-32768, 32767}}) {
        w.playerX = static_cast<int16_t>(x);
        w.playerY = static_cast<int16_t>(y);
        markPlayerTexel(w, kPositionMark);
    }
    EXPECT_EQ(w.overviewMap, before);
}

TEST(WalkMovement, MovingEmptiesTheTypedKeys) {
    Rig rig;
    // Two keys are queued, so removing just one would leave the second waiting.
    rig.pc.typeKey(0x1E61);
    rig.pc.typeKey(0x011B);
    WalkState w = walkInOpenGrid();
    movePlayer(rig.services, w);
    EXPECT_FALSE(rig.pc.typedKeyWaiting());
}

// Frames in which each entry's keys are held, replaying `entries` from the walk's
// set-up (entry 0 read there) until entry 97 has been read.
std::vector<int> heldFramesPerEntry(const std::vector<uint8_t>& entries) {
    Rig rig;
    WalkState w;
    openMemoryFile(rig.services, entries, kRecordingFile);
    // An entry is two bytes, the hold and then the key byte. These set-up reads do not count in
    // bytesConsumed, so half of it is the number of the entry in force: 0 here, and 97 at 194.
    w.holdFrames = readByte(rig.services, kRecordingFile);
    w.keyByte = readByte(rig.services, kRecordingFile);
    std::vector<int> frames(98, 0);
    while (true) {
        readRecordedKeys(rig.services, w);
        // Counted after the call, because an entry's keys are already held in the frame that reads
        // it.
        ++frames[w.bytesConsumed / 2];
        if (w.bytesConsumed == 194) break;
    }
    return frames;
}

TEST(WalkRecording, HoldsCountAsTheWalkCountsThem) {
    std::vector<uint8_t> entries(196, 0);
    entries[0] = 40;  // entry 0: 40 frames
    entries[2] = 0;   // entry 1: hold 0, one frame
    entries[4] = 3;   // entry 2: three frames
    std::vector<int> frames = heldFramesPerEntry(entries);
    EXPECT_EQ(frames[0], 40);
    EXPECT_EQ(frames[1], 1);
    EXPECT_EQ(frames[2], 3);
    EXPECT_EQ(frames[97], 1) << "the frame that reads entry 97 is the last";

    // The first call already moves on to entry 1. Later entries with hold 0 still get the one
    // frame that reads them.
    entries[0] = 0;  // entry 0 with hold 0 is never applied
    EXPECT_EQ(heldFramesPerEntry(entries)[0], 0);
}

TEST(WalkRecording, ReaderSetsTheHeldKeys) {
    Rig rig;
    WalkState w;
    openMemoryFile(rig.services, {1, 5, 2, 8}, kRecordingFile);
    w.holdFrames = readByte(rig.services, kRecordingFile);
    w.keyByte = readByte(rig.services, kRecordingFile);
    readRecordedKeys(rig.services, w);
    EXPECT_EQ(w.keyState[75], 1);
    EXPECT_EQ(w.keyState[72], 1);
    EXPECT_EQ(w.bytesConsumed, 0);
    // Entry 0's single frame is used up, so this call reads entry 1. Its key byte 8 replaces 5
    // outright, releasing the turn key.
    readRecordedKeys(rig.services, w);
    EXPECT_EQ(w.keyState[75], 0);
    EXPECT_EQ(w.keyState[80], 1);
    EXPECT_EQ(w.keyByte, 8);
    EXPECT_EQ(w.bytesConsumed, 2);
}

}  // namespace
}  // namespace retrace
