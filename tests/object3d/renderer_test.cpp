// The dot renderer: shades by depth, the screen's edges, the erase-then-draw order,
// the pacing stretches, and fill mode's border.
#include <gtest/gtest.h>

#include "object3d/renderer.h"
#include "object3d/transform.h"
#include "pc/costs.h"
#include "runtime/pacing.h"
#include "tests/object3d/show_fixture.h"

namespace retrace {
namespace {

using testing::ShowRig;

TEST(Renderer, DotColourGrowsWithNearnessAndWrapsAtTheViewer) {
    const struct {
        float z;
        int16_t distance;
        int colour;
    } cases[] = {
        {300, 300, 176},     {660, 300, 80},   {900, 300, 80},  // D, 2.2 D, 3 D
        {100, 100, 176},     {0.625f, 100, 0},                  // at D/160: 255.5 rounds to 256
        {0.6875f, 100, 255},                                    // just beyond it
        {-50, 100, 40},                                         // 296 behind the viewer
        {150, 100, 136},
    };
    for (const auto& c : cases) EXPECT_EQ(dotColour(c.z, c.distance), c.colour) << c.z;
}

TEST(Renderer, UnpacedStretchesByBytesConsumed) {
    for (int b : {0, 2, 10, 780, 936, 1320, 1440, 2162, 2400, 3520, 3640, 4180, 4230})
        EXPECT_TRUE(isUnpacedStretch(static_cast<int16_t>(b))) << b;
    for (int b : {12, 778, 938, 1318, 1442, 2160, 2402, 3518, 3642, 4178, 4232, 4446})
        EXPECT_FALSE(isUnpacedStretch(static_cast<int16_t>(b))) << b;
}

struct Dot {
    int16_t x0, y0, x1, y1;  // this frame's and last frame's position
};

// Draws dots at depth D (colour 176) with the given positions.
void drawDots(ShowRig& r, const std::vector<Dot>& dots, int16_t bytesConsumed = 2) {
    auto& s = r.show();
    s.objectId = 1;
    s.viewDistance[1] = 100;
    s.pointCount = static_cast<int16_t>(dots.size());
    s.bytesConsumed = bytesConsumed;
    for (std::size_t k = 0; k < dots.size(); ++k) {
        s.screenX[k] = {dots[k].x0, dots[k].x1};
        s.screenY[k] = {dots[k].y0, dots[k].y1};
        s.viewZ[k] = 100;
    }
    drawPoints(r.services(), s);
}

TEST(Renderer, DrawsInsideTheScreenOnlyAndErasesBeforeEachDraw) {
    ShowRig r;
    uint8_t* vram = r.rig.vram();
    std::fill(vram, vram + 64000, 9);
    // Screen corners are drawn; one beyond each edge neither drawn nor erased, so the
    // wrapped-around neighbours keep colour 9.
    drawDots(r, {{-160, -100, -161, 0},
                 {159, 99, 160, 0},
                 {-161, 0, 0, -101},
                 {160, 0, 0, 100},
                 {0, -101, 0, 0},  // erases the centre, draws nothing
                 {5, 5, 5, 5}});   // erased and redrawn in place: stays
    EXPECT_EQ(r.rig.pixel(0, 0), 176);
    EXPECT_EQ(r.rig.pixel(319, 199), 176);
    EXPECT_EQ(r.rig.pixel(319, 100), 9);
    EXPECT_EQ(r.rig.pixel(0, 101), 9);
    EXPECT_EQ(r.rig.pixel(160, 0), 9);
    EXPECT_EQ(r.rig.pixel(160, 100), 0);
    EXPECT_EQ(r.rig.pixel(165, 105), 176);

    // A later point's erase wipes an earlier point's new dot; the reverse does not.
    drawDots(r, {{10, 10, 0, 0}, {20, 20, 10, 10}, {30, 30, 40, 40}, {40, 40, 0, 0}});
    EXPECT_EQ(r.rig.pixel(170, 110), 0);
    EXPECT_EQ(r.rig.pixel(180, 120), 176);
    EXPECT_EQ(r.rig.pixel(200, 140), 176);
}

// A frame of many dots, each its own pixel, shades each dot as dotColour does: depths
// far and near, behind the viewer, and those whose shade is a half exactly (the
// rounding to even decides it).
TEST(Renderer, EveryDotOfAFrameHasItsDepthsShade) {
    ShowRig r;
    auto& s = r.show();
    s.objectId = 1;
    s.viewDistance[1] = 100;
    s.bytesConsumed = 2;
    s.pointCount = 4096;
    const float halves[] = {-0x1.ae5p+9f, -0x1.1544p+11f, 0x1.342p+8f,
                            0.625f};  // 944.5, 2030.5, 9.5, 255.5
    for (int k = 0; k < 4096; ++k) {
        const int16_t x = static_cast<int16_t>(k % 320 - 160),
                      y = static_cast<int16_t>(k / 320 - 100);
        s.screenX[k] = {x, x};
        s.screenY[k] = {y, y};
        s.viewZ[k] = k % 7 == 3 ? halves[k / 7 % 4] : static_cast<float>(k) * 0.75f - 2000.0f;
    }
    drawPoints(r.services(), s);
    for (int k = 0; k < 4096; ++k)
        ASSERT_EQ(r.rig.pixel(k % 320, k / 320), dotColour(s.viewZ[k], 100)) << k;
    EXPECT_EQ(r.rig.pixel(3, 0), 176);   // 944.5 rounds to 944, whose low byte is 176
    EXPECT_EQ(r.rig.pixel(10, 0), 238);  // 2030.5 to 2030
    EXPECT_EQ(r.rig.pixel(24, 0), 0);    // 255.5 to 256
}

TEST(Renderer, PacesOutsideTheStretchesEvenWithoutPoints) {
    ShowRig r;
    const auto frames = [&](int16_t bytes, int16_t count) {
        r.show().pointCount = count;
        r.show().bytesConsumed = bytes;
        const uint64_t before = r.rig.pc.framesCompleted();
        for (int i = 0; i < 5; ++i) drawPoints(r.services(), r.show());
        return r.rig.pc.framesCompleted() - before;
    };
    EXPECT_EQ(frames(12, 0), 5u);
    EXPECT_EQ(frames(12, -3), 5u);
    EXPECT_EQ(frames(10, 0), 0u);
    r.show().drawMode = 2;  // fill mode waits whatever the stretch
    EXPECT_EQ(frames(10, 0), 5u);
}

// Lines of the picture whose left border is red, when a fill-mode frame works on
// `points` points: the border is red from the end of one retrace to the moment the
// frame's fill and transform are done.
int redBorderLines(int16_t points) {
    ShowRig r;
    auto& s = r.show();
    s.objectId = 1;
    s.drawMode = 1;
    s.pointCount = points;
    r.rig.host.keepPictures = true;
    for (int frame = 0; frame < 3; ++frame) {
        rotatePoints(s);
        translatePoints(s);
        projectPoints(s);
        r.rig.pc.spend(cost::show::pointTransformNs * static_cast<uint64_t>(points));
        drawPoints(r.services(), s);
    }
    EXPECT_EQ(r.rig.pixel(100, 100), 1) << "the screen is colour 1";
    EXPECT_EQ(r.rig.pc.dac()[0].red, 63) << "entry 0 is red after the retrace";
    const Picture& p = *r.rig.host.lastPicture;
    int red = 0;
    for (int y = 0; y < p.height; ++y) red += p.at(0, y) == packRgb6(63, 0, 0);
    return red;
}

TEST(Renderer, FillModeBorderIsRedForLongerTheMorePointsAreWorkedOn) {
    const int none = redBorderLines(0), some = redBorderLines(1024), all = redBorderLines(4096);
    EXPECT_GT(none, 0) << "the fill alone shows";
    EXPECT_LT(none, some);
    EXPECT_LT(some, all);
    EXPECT_LT(all, 415) << "and black from the work's end to the retrace";
}

}  // namespace
}  // namespace retrace
