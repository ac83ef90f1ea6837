// The motion step, the order of the three turns, and the projection's rounding, depth
// limit and far-off coordinates.
#include <gtest/gtest.h>

#include <cmath>

#include "object3d/transform.h"
#include "tests/object3d/show_fixture.h"

namespace retrace {
namespace {

using testing::ShowRig;

void setModel(ObjectShowState& s, int k, int16_t x, int16_t y, int16_t z) {
    s.modelX[k] = x;
    s.modelY[k] = y;
    s.modelZ[k] = z;
}

void transform(ObjectShowState& s) {
    rotatePoints(s);
    translatePoints(s);
    projectPoints(s);
}

TEST(Transform, UnturnedPointsAreThePositionPlusTheModel) {
    ShowRig r;
    auto& s = r.show();
    s.objectId = 5;
    s.pointCount = 2;
    setModel(s, 0, 10, -20, 0);
    setModel(s, 1, -128, 127, 99);
    setModel(s, 2, 1, 1, 1);  // beyond the count: never touched
    s.viewX[2] = 7;
    transform(s);
    EXPECT_EQ(s.viewX[1], -128.0f);
    EXPECT_EQ(s.viewY[1], 127.0f);
    EXPECT_EQ(s.viewZ[1], 899.0f);
    // (10, -20, 0) at depth 800: 3.2 and -6.4, rounded.
    EXPECT_EQ(s.screenX[0][0], 3);
    EXPECT_EQ(s.screenY[0][0], -6);
    EXPECT_EQ(s.viewX[2], 7.0f);
}

TEST(Transform, TurnsAboutYThenXThenZ) {
    ShowRig r;
    auto& s = r.show();
    s.pointCount = 1;
    s.posZ = 0;
    setModel(s, 0, 100, 0, 0);
    const float quarter = static_cast<float>(M_PI / 2);
    // A quarter turn about y takes +x to +z, the one about x then takes +z to -y; in the
    // other order +x would stay where the x turn cannot move it.
    s.angleY = quarter;
    s.angleX = quarter;
    transform(s);
    EXPECT_NEAR(s.viewX[0], 0, 1e-4);
    EXPECT_NEAR(s.viewY[0], -100, 1e-4);
    EXPECT_NEAR(s.viewZ[0], 0, 1e-4);
    // The z turn comes last: y takes +z to -x, then z takes -x to -y.
    s.angleX = 0;
    s.angleZ = quarter;
    setModel(s, 0, 0, 0, 100);
    transform(s);
    EXPECT_NEAR(s.viewX[0], 0, 1e-4);
    EXPECT_NEAR(s.viewY[0], -100, 1e-4);
}

TEST(Transform, MotionAddsVelocityAndSpinInSingles) {
    ShowRig r;
    auto& s = r.show();
    s.velX = 0.1f;
    s.spinY = 0.005f;
    for (int i = 0; i < 3; ++i) moveObject(s);
    float x = 0, a = 0;
    for (int i = 0; i < 3; ++i) x += 0.1f, a += 0.005f;
    EXPECT_EQ(s.posX, x);
    EXPECT_EQ(s.angleY, a);
    EXPECT_EQ(s.posZ, 800.0f);
}

TEST(Transform, ProjectionRoundsTiesToEvenAndKeepsPointsShortOfTheLimit) {
    ShowRig r;
    auto& s = r.show();
    s.objectId = 4;  // minimum depth 16
    s.posZ = 0;
    const struct {
        int16_t x, y, z;
        int16_t screenX, screenY;
    } cases[] = {
        {5, 7, 512, 2, 4},      // 2.5 to 2, 3.5 to 4
        {-5, -7, 512, -2, -4},  // and the same below 0
        {16, 16, 16, 0, 0},     // exactly at the limit: not projected, never was: centre
        {17, 1, 17, 256, 15},   // just beyond it
    };
    s.pointCount = 4;
    for (int k = 0; k < 4; ++k) setModel(s, k, cases[k].x, cases[k].y, cases[k].z);
    transform(s);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(s.screenX[k][0], cases[k].screenX) << k;
        EXPECT_EQ(s.screenY[k][0], cases[k].screenY) << k;
    }
    // Next frame: column 1 takes column 0, and a point that falls short keeps its place.
    s.posZ = -1000;
    transform(s);
    EXPECT_EQ(s.screenX[0][1], 2);
    EXPECT_EQ(s.screenX[0][0], 2);
    EXPECT_EQ(s.screenY[3][0], 15);
}

TEST(Transform, CoordinatesBeyondSixteenBitsLandOffTheScreen) {
    EXPECT_EQ(projectedCoordinate(32767.4), 32767);
    EXPECT_EQ(projectedCoordinate(40000.0), 32767);
    EXPECT_EQ(projectedCoordinate(-1e12), -32768);
    ShowRig r;
    auto& s = r.show();
    s.objectId = 1;  // minimum depth 1
    s.pointCount = 1;
    s.posZ = 0;
    s.viewDistance[1] = 100;
    setModel(s, 0, 127, 1, 2);
    transform(s);
    EXPECT_EQ(s.screenX[0][0], 16256);
    // At depth 1.0001, 527 to the side: 134900 pixels out.
    s.posZ = -0.9999f;
    s.posX = 400;
    transform(s);
    EXPECT_EQ(s.screenX[0][0], 32767);
}

// The projection of every point at once is the plain one of each point: beyond the
// limit divided, scaled, rounded to even and saturated, short of it left where it
// was; for counts that are no multiple of any vector width.
TEST(Transform, ProjectionOfAllPointsIsEachPointsOwn) {
    ShowRig r;
    auto& s = r.show();
    s.objectId = 4;  // minimum depth 16
    uint32_t seed = 99;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (const int count : {1, 7, 333, 4096}) {
        s.pointCount = static_cast<int16_t>(count);
        for (int k = 0; k < count; ++k) {
            // Depths around the limit and far beyond, sides up to far off the screen,
            // some quotients exact halves.
            s.viewZ[k] = static_cast<float>(next() % 64) * 0.5f + (next() % 4 == 0 ? 900.0f : 0.0f);
            s.viewX[k] = static_cast<float>(static_cast<int>(next() % 20001) - 10000) * 0.25f;
            s.viewY[k] = next() % 5 == 0 ? s.viewZ[k] * 2.5f / 256.0f : s.viewX[k] * 3.0f;
            s.screenX[k][0] = static_cast<int16_t>(next());
            s.screenY[k][0] = static_cast<int16_t>(next());
        }
        // Quotients that are halves exactly where x times the depth's reciprocal is not:
        // 31.5 and -7.5, which round to even, 32 and -8.
        s.viewZ[count / 2] = 0x1.63278p+4f;
        s.viewX[count / 2] = 0x1.5d9ae2p+1f;
        s.viewY[count / 2] = -0x1.4cf508p-1f;
        const auto before = s;
        projectPoints(s);
        for (int k = 0; k < count; ++k) {
            const float z = before.viewZ[k];
            const bool beyond = z > 16.0f;
            const int16_t x =
                beyond ? projectedCoordinate(static_cast<double>(before.viewX[k]) / z * 256.0)
                       : before.screenX[k][0];
            const int16_t y =
                beyond ? projectedCoordinate(static_cast<double>(before.viewY[k]) / z * 256.0)
                       : before.screenY[k][0];
            ASSERT_EQ(s.screenX[k][0], x) << count << " " << k;
            ASSERT_EQ(s.screenY[k][0], y) << count << " " << k;
            ASSERT_EQ(s.screenX[k][1], before.screenX[k][0]);
            ASSERT_EQ(s.screenY[k][1], before.screenY[k][0]);
        }
        EXPECT_EQ(s.screenX[count / 2][0], 32);
        EXPECT_EQ(s.screenY[count / 2][0], -8);
    }
}

}  // namespace
}  // namespace retrace
