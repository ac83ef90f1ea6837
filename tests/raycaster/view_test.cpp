// The ray-casting renderer: its tables, the sweep of rays, the strips and the frame.
#include <gtest/gtest.h>

#include <vector>

#include "support/bits_memo.h"

#include "raycaster/view.h"
#include "tests/raycaster/walk_fixture.h"

namespace retrace {
namespace {

using testing::walkInOpenGrid;
using testing::walkOn;

TEST(WalkView, ViewConstants) {
    EXPECT_EQ(projectionDistanceFor(60), 277);
}

TEST(WalkView, ShadeTableIsSymmetricWithTheStatedGreys) {
    WalkState w = walkInOpenGrid();
    const struct {
        int row, grey;
    } cases[] = {{0, 209}, {1, 209}, {2, 208}, {50, 166}, {65, 128},
                 {80, 29}, {81, 16}, {82, 2},  {83, 0},   {99, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(w.shadeTable[c.row], c.grey) << "row " << c.row;
        EXPECT_EQ(w.shadeTable[199 - c.row], c.grey) << "row " << 199 - c.row;
    }
    for (int row = 83; row <= 116; ++row) EXPECT_EQ(w.shadeTable[row], 0) << "row " << row;
}

TEST(WalkView, OverviewTexelsShowTheirCellTimes128) {
    WalkState w;
    w.mapCells[0] = 1;           // north-west corner
    w.mapCells[5 * 32 + 7] = 2;  // any other value is floor, still shown
    w.mapCells[31 * 32 + 31] = 255;
    buildViewTables(w);
    EXPECT_EQ(w.overviewMap[0], 128);
    EXPECT_EQ(w.overviewMap[3 * 128 + 3], 128);
    EXPECT_EQ(w.overviewMap[3 * 128 + 4], 0);
    EXPECT_EQ(w.overviewMap[(5 * 4 + 2) * 128 + 7 * 4 + 1], 256);
    EXPECT_EQ(w.overviewMap[127 * 128 + 127], 255 * 128);
    EXPECT_EQ(w.halfTable[255], 127);
    EXPECT_EQ(w.rowTimes32[32], 1024);
}

TEST(WalkView, RaySweepJumpsAcrossEast) {
    // Heading 148: column 0 looks at 180.0125, where the row-line search is skipped.
    float a = nextRayHeading(firstRayHeading(148), 0.1875f);
    EXPECT_NEAR(a, 180.0125f, 1e-3);

    // Heading 0: column 170 at 0.1375, column 171 jumps to 358.8, column 319 at 331.05.
    std::vector<float> sweep;
    a = firstRayHeading(0);
    for (int n = 0; n < 320; ++n) sweep.push_back(a = nextRayHeading(a, 0.1875f));
    EXPECT_NEAR(sweep[0], 32.0125f, 1e-3);
    EXPECT_NEAR(sweep[170], 0.1375f, 1e-3);
    EXPECT_EQ(sweep[171], 358.8f);
    EXPECT_NEAR(sweep[319], 331.05f, 1e-3);

    // 360 is east as well: the sweep starts over from 32.2.
    EXPECT_NEAR(firstRayHeading(360), 32.2f, 1e-5);
    EXPECT_NEAR(firstRayHeading(330), 2.2f, 1e-4);
}

TEST(WalkView, WestwardRayAtHeading148TakesTheColumnHit) {
    // In the open grid the ray of column 0 runs almost due west to the wall at x = 63;
    // a row-line search of a ray that flat would overflow.
    WalkState w = walkInOpenGrid();
    w.playerX = 288;
    w.playerY = 800;
    w.playerAngle = 148;
    castRays(w);
    // (288 - 63) x cos(32.0125 degrees)
    EXPECT_EQ(w.wallDistance[0], 191);
}

// A wall straight north of the player, in the row above the open column; column 171
// looks within 0.05 degrees of north.
TEST(WalkView, StripsOfAWallAhead) {
    const struct {
        int distance, height, colour, top, bottom;
    } cases[] = {
        {1, 200, 254, 0, 200},  {64, 200, 222, 0, 200},  {88, 200, 210, 0, 200},
        {89, 199, 210, 0, 199}, {277, 64, 116, 68, 132}, {508, 35, 0, 82, 117},
        {520, 34, 0, 83, 117},
    };
    std::vector<std::string> column(10, "#.#");
    column[0] = "###";
    for (const auto& c : cases) {
        WalkState w = walkOn(column);
        w.playerX = 96;
        w.playerY = static_cast<int16_t>(63 + c.distance);
        w.playerAngle = 90;
        castRays(w);
        const int n = 171;
        EXPECT_EQ(w.wallDistance[n], c.distance);
        EXPECT_EQ(w.wallHeight[n], c.height) << "distance " << c.distance;
        EXPECT_EQ(w.wallColour[n], c.colour) << "distance " << c.distance;
        EXPECT_EQ(w.wallTop[n], c.top) << "distance " << c.distance;
        EXPECT_EQ(w.wallBottom[n], c.bottom) << "distance " << c.distance;
    }
}

TEST(WalkView, EveryRayStaysInTheGridWhateverTheMap) {
    // An empty grid has no walls: every ray runs to the edge, at every heading.
    WalkState w;
    buildViewTables(w);
    for (int16_t angle = 0; angle <= 360; angle += 7) {
        w.playerAngle = angle;
        w.playerX = static_cast<int16_t>(1 + angle * 5);
        w.playerY = static_cast<int16_t>(2046 - angle * 3);
        castRays(w);
        for (int n = 0; n < 320; ++n) {
            ASSERT_GE(w.wallDistance[n], 1);
            ASSERT_GE(w.wallHeight[n], 1);
            ASSERT_LE(w.wallHeight[n], 200);
        }
    }
}

TEST(WalkView, MemoWorksEachKeyOutOnceAndKeepsItThroughGrowth) {
    BitsMemo<int> memo;
    int computed = 0;
    for (uint64_t k = 0; k < 5000; ++k) memo.get(k * 7919, [&] { return ++computed, int(k); });
    for (uint64_t k = 0; k < 5000; ++k)
        ASSERT_EQ(memo.get(k * 7919, [&] { return ++computed, -1; }), int(k));
    EXPECT_EQ(computed, 5000);
    EXPECT_EQ(memo.size(), 5000u);
}

TEST(WalkView, RaysAreTheSameWhateverTheMemosHoldAlready) {
    // One walk turning through every heading, twice, with a change of view on the way
    // (other heights by distance, another sweep), against a fresh walk for each heading.
    WalkState walk = walkInOpenGrid();
    walk.playerX = 700;
    walk.playerY = 1300;
    for (int pass = 0; pass < 2; ++pass) {
        for (int16_t angle = 0; angle <= 360; ++angle) {
            const bool changed = pass == 1 && angle > 180;
            const int16_t field = changed ? 50 : 60;
            WalkState fresh = walkInOpenGrid();
            for (WalkState* w : {&walk, &fresh}) {
                w->playerX = 700;
                w->playerY = 1300;
                w->playerAngle = angle;
                w->projectionDistance = projectionDistanceFor(field);
                w->angleStep = changed ? 0.15625f : 0.1875f;
                castRays(*w);
            }
            ASSERT_EQ(walk.wallDistance, fresh.wallDistance) << "heading " << angle;
            ASSERT_EQ(walk.wallHeight, fresh.wallHeight) << "heading " << angle;
        }
    }
}

TEST(WalkView, FrameBlendsTheOverviewAndLeavesTheTrail) {
    WalkState w;
    w.mapCells[31 * 32 + 31] = 1;
    w.mapCells[0] = 2;  // 256 added: nothing left in the low 8 bits
    buildViewTables(w);
    for (int x = 0; x < 320; ++x) {
        w.wallTop[x] = 0;
        w.wallBottom[x] = 200;
        w.wallColour[x] = 200;
    }
    w.playerX = 100;
    w.playerY = 50;
    markPlayerTexel(w, kPositionMark);
    std::vector<uint8_t> frame(64000);
    auto at = [&](int x, int y) { return frame[y * 320 + x]; };

    w.overviewOn = 0;
    presentView(w, frame.data());
    EXPECT_EQ(at(6, 3), 200);
    EXPECT_EQ(at(0, 0), 209) << "a full strip leaves row 0 to the ceiling";
    EXPECT_EQ(at(5, 199), 200);
    EXPECT_EQ(w.overviewMap[3 * 128 + 6], kTrailMark) << "trail written with the overview off";

    w.overviewOn = 1;
    presentView(w, frame.data());
    EXPECT_EQ(at(127, 127), 128 + 100);
    EXPECT_EQ(at(128, 127), 200);
    EXPECT_EQ(at(127, 128), 200);
    EXPECT_EQ(at(1, 1), 100);       // the cell of value 2
    EXPECT_EQ(at(6, 3), 24 + 100);  // the trail
    EXPECT_EQ(at(0, 0), 104);       // ceiling 209, halved
}

}  // namespace
}  // namespace retrace
