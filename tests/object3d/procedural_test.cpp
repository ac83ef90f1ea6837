// The procedural objects: their first shapes point by point, their copies, and the wave.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "object3d/procedural.h"
#include "runtime/real.h"
#include "tests/object3d/show_fixture.h"

namespace retrace {
namespace {

using testing::ShowRig;
using P = std::array<int, 3>;

P point(const ObjectShowState& s, int i) {
    return {s.modelX[i], s.modelY[i], s.modelZ[i]};
}

TEST(Procedural, FirstShapesAsBuilt) {
    ShowRig r;
    auto& s = r.show();
    // A nonzero byte planted beforehand, so the zero read back after the build shows that the
    // build itself cleared it.
    r.rig.vram()[777] = 5;
    buildObject(r.services(), s, 1);
    EXPECT_EQ(r.rig.vram()[777], 0) << "the screen is filled with colour 0 first";
    // Neighbours along x stand 2 apart. The shape holds 64 points: after point 59 the last four
    // all lie on the corner (5, 5, 5).
    const P cube[] = {{-5, 5, 5}, {-3, 5, 5}, {-1, 5, 5}, {1, 5, 5}, {3, 5, 5}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(point(s, i), cube[i]) << i;
    EXPECT_EQ(point(s, 59), (P{-5, 3, -5}));
    for (int i = 60; i < 64; ++i) EXPECT_EQ(point(s, i), (P{5, 5, 5})) << i;

    buildObject(r.services(), s, 2);
    EXPECT_EQ(point(s, 0), (P{0, 63, 0}));
    // Point i of a ring lies at 90 + 11i degrees on a circle of radius 63: at 178, 63 cos gives
    // -62.96 and 63 sin gives 2.2, rounded to -63 and 2.
    EXPECT_EQ(point(s, 8), (P{-63, 2, 0}));     // 178 degrees
    EXPECT_EQ(point(s, 15), (P{-16, -61, 0}));  // 255 degrees
    EXPECT_EQ(point(s, 16 * 4), (P{0, 63, 0})) << "the pole turns onto itself";
    // Rings hold 16 points, and ring 8 is half a turn on, so x changes sign and y stays.
    EXPECT_EQ(point(s, 16 * 8 + 8), (P{63, 2, 0})) << "half a turn about y";

    buildObject(r.services(), s, 3);
    EXPECT_EQ(point(s, 0), (P{0, -192, 64}));
    // The angle grows by 22 degrees a point, with y = -192 + 64 sin and z = 64 cos: -128.04 and
    // 2.2 here.
    EXPECT_EQ(point(s, 4), (P{0, -128, 2}));  // 88 degrees
    EXPECT_EQ(point(s, 16 * 16), (P{0, 192, 64})) << "half a turn about z";
}

// Every copy is its shape moved by one offset, inside the offsets' range.
void expectCopies(const ObjectShowState& s, int size, int copies, int lowest, int highest) {
    // Copy 0 is the shape itself and serves as the reference.
    for (int b = 1; b < copies; ++b) {
        const P first = point(s, size * b);
        // The offsets change with each build, so this one is read off the copy's first point and
        // then required of all its points.
        const P offset = {first[0] - s.modelX[0], first[1] - s.modelY[0], first[2] - s.modelZ[0]};
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_GE(offset[axis], lowest);
            EXPECT_LE(offset[axis], highest);
        }
        for (int j = 0; j < size; ++j) {
            const P q = point(s, size * b + j);
            ASSERT_EQ(
                q, (P{s.modelX[j] + offset[0], s.modelY[j] + offset[1], s.modelZ[j] + offset[2]}))
                << "copy " << b << " point " << j;
        }
    }
}

TEST(Procedural, CopiesAreShiftedShapesAndDifferPerSelection) {
    ShowRig r;
    auto& s = r.show();
    buildObject(r.services(), s, 1);
    expectCopies(s, 64, 64, -32, 31);
    const P firstCopy = point(s, 64);
    buildObject(r.services(), s, 2);
    // Size times copies is 4096 for each object: 64 by 64, 256 by 16, 512 by 8.
    expectCopies(s, 256, 16, -256, 255);
    buildObject(r.services(), s, 1);
    EXPECT_NE(point(s, 64), firstCopy) << "fresh offsets on every build";

    // The tori are turned, then moved: each copy keeps the shape's distances, to the
    // rounding of its points.
    buildObject(r.services(), s, 3);
    // A turned copy has no single offset for all its points, so expectCopies does not fit;
    // distances survive both the turn and the move.
    const auto distance = [&](int i, int j) {
        return std::hypot(s.modelX[i] - s.modelX[j], s.modelY[i] - s.modelY[j],
                          s.modelZ[i] - s.modelZ[j]);
    };
    for (int b = 1; b < 8; ++b) {
        for (int j : {1, 17, 100, 255, 511})
            EXPECT_NEAR(distance(512 * b, 512 * b + j), distance(0, j), 2.5);
    }
}

TEST(Procedural, WaveRowsFromTheTable) {
    ShowRig r;
    auto& s = r.show();
    EXPECT_EQ(s.waveTable[0], 0);
    EXPECT_EQ(s.waveTable[8], 8);    // 48 sin(0.16) = 7.65
    EXPECT_EQ(s.waveTable[79], 48);  // the crest near 50 pi / 2
    // The trough, near 50 times 3 pi / 2 = 235.6.
    EXPECT_EQ(s.waveTable[236], -48);
    EXPECT_EQ(s.waveTable[826], toInt16(sin(Real(826) / 50) * 48));
    buildWave(s, 0);
    EXPECT_EQ(point(s, 0), (P{-256, 0, -256}));
    EXPECT_EQ(point(s, 1), (P{-248, 8, -256}));
    EXPECT_EQ(point(s, 64), (P{-256, 8, -248})) << "the next row, 8 further on";
    buildWave(s, 313);
    // The height is the sum of two table entries, at 8 times the column and 8 times the row, each
    // plus the phase. The last point has column and row 63, so both indices are 504 + 313 = 817.
    EXPECT_EQ(point(s, 4095), (P{248, 2 * s.waveTable[817], 248}));
}

}  // namespace
}  // namespace retrace
