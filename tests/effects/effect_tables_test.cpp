// The pixel effects' tables against their defining values, and the per-frame rules
// (counters, fades, the ring colour's sequence) driven one frame at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "effects/circle_blobs.h"
#include "effects/coloured_lights.h"
#include "effects/plasma_in_blobs.h"
#include "effects/sphere_mapping.h"
#include "effects/wave_tables.h"
#include "effects/zoom_distort.h"
#include "runtime/palette.h"
#include "runtime/real.h"
#include "tests/support/rig.h"

namespace retrace {
namespace {

using testing::Rig;

TEST(PlasmaWaves, FoldAndWaves) {
    FoldTable fold;
    buildFoldTable(fold);
    const struct {
        long v;
        int folded;
    } folds[] = {{0, 0}, {1, 0}, {2, 1}, {168, 84}, {-1, 127}, {-2, 127}, {-3, 126}, {-168, 44}};
    // The cases follow v / 2 rounded down, modulo 128. For -3 that is -2, hence 126, and for -168
    // it is -84, hence 44. Rounding towards zero would give 127 for -3.
    for (const auto& f : folds) EXPECT_EQ(fold[f.v], f.folded) << f.v;

    WaveTables waves;
    // The tables are shared: the circle blobs keep their column fold in waveA. Filling it with 7
    // first shows that fillPlasmaWaves also clears the entries past its last sine value, as 519
    // and 957 must read 0.
    waves.waveA.fill(7);
    fillPlasmaWaves(waves);
    EXPECT_EQ(waves.waveA[0], 0);
    EXPECT_EQ(waves.waveA[25], 31);  // 31 sin(1.5625) = 30.998
    // The tables take negative indices. Entry i of waveA is 31 sin(i / 16) and of waveB 75 sin(i /
    // 63), each rounded to the nearest integer.
    EXPECT_EQ(waves.waveA[-25], -31);
    EXPECT_EQ(waves.waveA[518], 25);  // 31 sin(32.375) = 25.378, the last entry filled
    EXPECT_EQ(waves.waveA[519], 0);
    EXPECT_EQ(waves.waveA[957], 0);
    EXPECT_EQ(waves.waveB[99], 75);    // 75 sin(1.5714) = 75.0
    EXPECT_EQ(waves.waveB[715], -70);  // 75 sin(11.349) = -70.359, the last entry filled
    EXPECT_EQ(waves.waveB[716], 0);
    // The extremes are searched over the raw storage, from data() for count entries, so the
    // negative indices are included.
    EXPECT_EQ(*std::max_element(waves.waveA.data(), waves.waveA.data() + waves.waveA.count), 31);
    EXPECT_EQ(*std::min_element(waves.waveB.data(), waves.waveB.data() + waves.waveB.count), -75);
}

TEST(SphereMapping, CountersMotionAndFades) {
    Rig rig;
    setSpherePalette(rig.services);
    readPalette(rig.services);
    // A value of its own in the last entry lets the comparison at frame 256 show that the fade
    // reaches entry 255 too.
    rig.services.savedPalette.blue[255] = 31;
    SphereMapping effect(rig.demo);
    effect.prepareTables();

    int minLeft = 999, maxLeft = -999;
    float lowestBall = -1000;
    for (int frame = 1; frame <= 1535; ++frame) {
        ASSERT_TRUE(effect.frame());
        // Each counter wraps to 0 on reaching its period: phaseA runs from 0 to 100 and is 0 again
        // at frame 101, and phaseB does the same at 396.
        ASSERT_EQ(effect.phaseA, frame % 101);
        ASSERT_EQ(effect.phaseB, frame % 396);
        minLeft = std::min<int>(minLeft, effect.left);
        maxLeft = std::max<int>(maxLeft, effect.left);
        // Screen rows count downwards, so the largest ballY is the lowest point, and 134 is the
        // floor for these frames.
        if (frame < 1024) {
            ASSERT_LE(effect.ballY, 134.0f) << frame;
            lowestBall = std::max(lowestBall, effect.ballY);
        }
        if (frame == 256) {
            // Fade-in complete: exactly the saved palette, entry 255 included.
            for (int e = 0; e < 256; ++e) {
                const DacEntry& d = rig.pc.dac()[e];
                ASSERT_EQ(d.red, rig.services.savedPalette.red[e]) << e;
                ASSERT_EQ(d.green, rig.services.savedPalette.green[e]) << e;
                ASSERT_EQ(d.blue, rig.services.savedPalette.blue[e]) << e;
            }
            // The box is 128 rows high. With its top at -159 its last row is -32, so the whole
            // fade-in passes without the ball.
            EXPECT_EQ(effect.top, -96 - 63);  // still above the screen
        }
        // The 256 frames from here to 1535 hold the whole fade-out, and the palette is checked for
        // black after the last of them.
        if (frame == 1279) {
            EXPECT_EQ(rig.pc.dac()[31].red, 63);  // fade-out not begun
        }
    }
    // The box is 128 columns wide, so at the rightmost position it covers columns 192 to 319,
    // exactly up to the screen's edge.
    EXPECT_EQ(minLeft, 1);
    EXPECT_EQ(maxLeft, 192);
    EXPECT_GT(lowestBall, 130.0f);  // it did reach the floor
    for (const DacEntry& d : rig.pc.dac()) ASSERT_EQ(d.red + d.green + d.blue, 0);
    EXPECT_FALSE(effect.frame());  // frame 1536 ends before drawing
}

// A lens naming every position itself shows the plain plasma everywhere but at the
// centre, which after its +1 takes the ball colour of the pixel to its right.
TEST(SphereMapping, SelfMappedLensShowsBackgroundButTheCentre) {
    Rig rig;
    SphereMapping effect(rig.demo);
    fillPlasmaWaves(rig.demo.waves());
    buildFoldTable(effect.foldTable);
    // Entry k stands for column k % 128 and row k / 128 of the box. An entry that names itself
    // shows the background, and any other shows the plasma of the named position plus 128.
    for (int k = 0; k < 16384; ++k) effect.sphereMap[k] = static_cast<int16_t>(k);
    effect.sphereMap[kSphereCentreEntry] += 1;
    effect.left = 100;
    effect.top = 30;
    effect.drawPixels();
    // The centre entry is column 64, row 64, so with the box at (100, 30) it lands on pixel (164,
    // 94).
    const uint8_t centre = rig.pixel(164, 94);
    const uint8_t right = rig.pixel(165, 94);
    EXPECT_EQ(centre, right + 128);
    int lit = 0;
    // Background values stay below 128, so counting the values from 128 up counts the ball's
    // pixels.
    for (int i = 0; i < 64000; ++i) lit += rig.vram()[i] >= 128;
    EXPECT_EQ(lit, 1);
}

TEST(SphereMapping, BoxOverhangingTheTopOrGoneDrawsOnlyItsVisibleRows) {
    Rig rig;
    SphereMapping effect(rig.demo);
    fillPlasmaWaves(rig.demo.waves());
    buildFoldTable(effect.foldTable);
    effect.sphereMap.fill(0);  // every box pixel shows its box's top-left corner
    effect.left = 50;
    for (int top : {-127, -100, -128, 199, 200}) {
        effect.top = static_cast<int16_t>(top);
        effect.drawPixels();
        int lit = 0;
        for (int i = 0; i < 64000; ++i) lit += rig.vram()[i] >= 128;
        // The visible rows are the overlap of top to top + 127 with 0 to 199. For -100 that is
        // rows 0 to 27, or 28 rows and 3584 pixels. For -127 and 199 one row is left, and for -128
        // and 200 the sum comes to 0.
        const int rows = std::max(0, std::min(199, top + 127) - std::max(0, top) + 1);
        // The box's own top-left pixel names itself and shows as background.
        const bool cornerVisible = top >= 0 && top <= 199;
        EXPECT_EQ(lit, rows * 128 - (cornerVisible ? 1 : 0)) << top;
    }
}

// The background of every phase pair the effect reaches at its ends and between, and
// of phases it never reaches (taken the long way): each pixel the plasma's formula.
TEST(SphereMapping, BackgroundIsThePlasmaFormulaAtEveryPixel) {
    Rig rig;
    SphereMapping effect(rig.demo);
    effect.prepareTables();
    const auto& waveA = rig.demo.waves().waveA;
    const auto& waveB = rig.demo.waves().waveB;
    effect.top = 200;  // the ball below the screen: background alone
    for (const auto& [pa, pb] :
         {std::pair{0, 0}, std::pair{100, 395}, std::pair{100, 0}, std::pair{0, 395},
          std::pair{37, 211}, std::pair{101, 396}, std::pair{-1, 12}}) {
        effect.phaseA = static_cast<int16_t>(pa);
        effect.phaseB = static_cast<int16_t>(pb);
        effect.drawPixels();
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const int v = waveB[pb + y] + waveA[x + y] +
                              waveA[waveB[pb + x] - waveA[x - y - pa]] + waveA[x];
                ASSERT_EQ(rig.pixel(x, y), effect.foldTable[v])
                    << x << "," << y << " at phases " << pa << ", " << pb;
            }
        }
    }
}

TEST(ZoomDistort, WrapAndZoomTables) {
    WrapTable column, row;
    buildWrapTables(column, row);
    const struct {
        long a;
        int wrapped;
    } wraps[] = {{0, 0},   {1, 1},   {99, 99}, {100, 1},   {180, 81},
                 {-1, 98}, {-98, 1}, {-99, 0}, {-100, 98}, {-180, 18}};
    // The wrap steps by 99, not 100: 100 becomes 1 and 180 becomes 81, while -100 becomes 98. The
    // two signs differ at the seam, where 99 stays 99 but -99 gives 0.
    for (const auto& w : wraps) {
        EXPECT_EQ(column[w.a], w.wrapped) << w.a;
        // The row table holds the same result times 100, so a row and a column entry add up to a
        // picture index directly. The largest is 9900 + 99 = 9999, the last of the 10000 entries.
        EXPECT_EQ(row[w.a], 100 * w.wrapped) << w.a;
    }

    const ZoomTable zoom;
    const struct {
        int i, j, quotient;
    } zooms[] = {{1, 0, 0},     {3, 0, 2},  {5, 0, 2},       {-1, 0, 0},
                 {-3, 0, -2},   {7, 0, 4},  {160, -48, 128}, {-160, -48, -128},
                 {160, 48, 58}, {0, 17, 0}, {-144, 0, -72}};
    // The quotients are 64 i / (128 + j), with halves rounded to the even neighbour. At j = 0, 3
    // gives 1.5 and becomes 2, while 5 gives 2.5 and also becomes 2. For (160, 48) it is 10240 /
    // 176 = 58.18, hence 58.
    for (const auto& z : zooms) EXPECT_EQ(zoom(z.i, z.j), z.quotient) << z.i << "," << z.j;
    // A row view fixes j and is indexed by i, and a column view fixes i and is indexed by j. Both
    // must lead to the same cell as the two-argument form.
    EXPECT_EQ(zoom.row(-48)[100], zoom(100, -48));
    EXPECT_EQ(zoom.column(100)[-48], zoom(100, -48));
    EXPECT_EQ(zoom.column(-160)[48], zoom(-160, 48));

    // The pixel loop wraps eight columns at once by arithmetic: the same as the table
    // over its whole range.
    for (long a = WrapTable::first; a <= WrapTable::last; a += 8) {
        lanes::I16 in;
        // The last block may run past the table, so its spare lanes repeat the last valid index.
        // Without the clamp the comparison below would index outside the table.
        for (int n = 0; n < 8; ++n) in[n] = static_cast<int16_t>(std::min(a + n, WrapTable::last));
        const lanes::I16 out = wrapColumnLanes(in);
        for (int n = 0; n < 8; ++n) ASSERT_EQ(out[n], column[in[n]]) << in[n];
    }
}

// Every way the processor has of working out a row's picture indices gives the
// look-up's own, over rows of every bend, picture row and column.
TEST(ZoomDistort, PictureIndicesAlikeOnEveryPath) {
    std::mt19937 random(28);
    std::array<int16_t, 104> rowOfBend{};
    std::array<int16_t, 288> bend{}, column{};
    for (int round = 0; round < 50; ++round) {
        for (int j = 0; j < 97; ++j) rowOfBend[j] = static_cast<int16_t>(random() % 100);
        for (int i = 0; i < 288; ++i) {
            bend[i] = static_cast<int16_t>(round == 0 ? i % 97 : random() % 97);
            column[i] = static_cast<int16_t>(round == 1 ? 99 : random() % 100);
        }
        std::array<int16_t, 288> each{};
        pictureIndices(IndexPath::Each, rowOfBend.data(), bend.data(), column.data(), each.data());
        for (int i = 0; i < 288; ++i) ASSERT_EQ(each[i], 100 * rowOfBend[bend[i]] + column[i]);
        for (const IndexPath path : indexPathsHere()) {
            std::array<int16_t, 288> index{};
            pictureIndices(path, rowOfBend.data(), bend.data(), column.data(), index.data());
            ASSERT_EQ(index, each) << static_cast<int>(path);
        }
    }
}

// Frame 1 of the main loop shows picture row 0 and the first pixel of row 1 only; a
// window (129) shows plasma, any other value itself.
TEST(ZoomDistort, RevealShowsRowsInOrder) {
    Rig rig;
    ZoomDistort effect(rig.demo);
    effect.buildTables();
    // Each picture row gets its own value, 130 for row 0 and 131 for row 1, so a colour on the
    // screen tells which row it came from.
    for (int n = 0; n < 10000; ++n) effect.zoomPicture[n] = static_cast<int16_t>(130 + n / 100);
    ASSERT_TRUE(effect.frame());
    EXPECT_EQ(effect.revealLimit, 100);
    bool seenRow0 = false;
    for (int y = 8; y <= 191; ++y) {
        for (int x = 16; x <= 303; ++x) {
            const int c = rig.pixel(x, y);
            ASSERT_TRUE(c == 0 || c == 130 || c == 131) << c;
            seenRow0 |= c == 130;
        }
    }
    EXPECT_TRUE(seenRow0);

    // Half the entries become windows, a quarter 128 and a quarter 0. Setting the limit by hand
    // and calling drawPixels directly shows the whole picture without stepping the counters.
    for (int n = 0; n < 10000; ++n) effect.zoomPicture[n] = n % 2 ? 129 : (n % 4 ? 128 : 0);
    effect.revealLimit = 10000;
    effect.drawPixels();
    int plasma = 0, kept = 0;
    for (int y = 8; y <= 191; ++y) {
        for (int x = 16; x <= 303; ++x) {
            const int c = rig.pixel(x, y);
            // A plasma value of 0 cannot be told from black and is not counted. The area has 288 *
            // 184 = 52992 pixels, about half of them windows and a quarter 128, so both bounds
            // below leave ample room.
            plasma += c < 128 && c != 0;
            kept += c == 128;
        }
    }
    EXPECT_GT(plasma, 10000);
    EXPECT_GT(kept, 5000);

    // The counters over a whole run.
    ZoomDistort counted(rig.demo);
    counted.buildTables();
    for (int frame = 1; frame <= 1500; ++frame) {
        ASSERT_TRUE(counted.frame());
        ASSERT_EQ(counted.phaseC, frame % 220);
        ASSERT_EQ(counted.phaseD, frame % 283);
        ASSERT_EQ(counted.phaseA, frame % 101);
        // The picture opens by 100 entries a frame until frame 100, stays whole until 1400 and
        // closes at the same rate. Frame 1450 expects 5000, and frame 1500 expects 0.
        const int expected = frame <= 100    ? 100 * frame
                             : frame <= 1400 ? 10000
                                             : 10000 - 100 * (frame - 1400);
        ASSERT_EQ(counted.revealLimit, expected) << frame;
    }
    EXPECT_FALSE(counted.frame());
}

// The frame's loop takes its look-ups in per-row and per-frame steps; every pixel must
// still be the one the per-pixel formula gives.
TEST(ZoomDistort, PixelsAreThoseOfThePerPixelFormula) {
    Rig rig;
    ZoomDistort effect(rig.demo);
    effect.buildTables();
    effect.loadPicture();
    const auto& waveA = rig.demo.waves().waveA;
    const auto& waveB = rig.demo.waves().waveB;
    // The second case holds the highest values of the three phases, which wrap at 101, 220 and
    // 283. The limit 9999 equals the largest picture index, and 4321 cuts the picture in the
    // middle of a row.
    const struct {
        int phaseA, phaseC, phaseD, panX, panY, revealLimit;
    } frames[] = {{0, 0, 0, 0, 0, 10000},
                  {100, 219, 282, 48, 64, 10000},
                  {37, 55, 141, -48, -64, 4321},
                  {5, 110, 70, 17, -30, 9999}};
    for (const auto& f : frames) {
        effect.phaseA = static_cast<int16_t>(f.phaseA);
        effect.phaseC = static_cast<int16_t>(f.phaseC);
        effect.phaseD = static_cast<int16_t>(f.phaseD);
        effect.panX = static_cast<int16_t>(f.panX);
        effect.panY = static_cast<int16_t>(f.panY);
        effect.revealLimit = static_cast<int16_t>(f.revealLimit);
        effect.drawPixels();
        const ZoomTable& zoom = *effect.zoomTable;
        for (int y = 8; y <= 191; ++y) {
            // This bend depends on the row alone, so it is computed once per row. The column bend
            // below takes waveD at y - x, which goes down to 8 - 303 = -295, so that table must
            // reach below zero.
            const int rowBend = effect.waveD[f.phaseD + y] +
                                effect.waveC[effect.waveD[f.phaseD + y] + effect.waveC[y]];
            for (int x = 16; x <= 303; ++x) {
                const int colBend = effect.waveC[x + f.phaseC] + effect.waveD[y - x];
                // Row and column are zoomed about the screen's centre, (160, 100), then shifted by
                // the pan and wrapped. The pan must come before the wrap, or the index could leave
                // the picture.
                const int index = effect.wrapRow[zoom(y - 100, colBend) + f.panY] +
                                  effect.wrapColumn[zoom(x - 160, rowBend) + f.panX];
                int colour = 0;
                // The limit itself is still shown. Entries beyond it stay black, and only a
                // revealed window entry is replaced by plasma.
                if (index <= f.revealLimit) {
                    colour = effect.zoomPicture[index];
                    if (colour == kPictureWindow) {
                        colour = effect.foldTable[waveA[f.phaseA + x] + waveB[x] + waveA[y]];
                    }
                }
                ASSERT_EQ(rig.pixel(x, y), colour) << x << "," << y;
            }
        }
    }
}

// The spot and field builders compute the fall-off only at its steps; every entry must
// still be the direct formula's, for each of the three effects' exponents and centres.
TEST(SpotQuarter, FalloffIsTheDirectFormulaAtEveryEntry) {
    // The centre of the first two quarters is their last entry. The third centre, (160, 100), lies
    // just outside the 160 by 100 table, so that quarter never reaches the special case of
    // distance 0.
    const struct {
        int centreK, centreJ;
        float exponent;
    } quarters[] = {{159, 99, 2.2f}, {159, 99, 1.3f}, {160, 100, 1.5f}};
    for (const auto& q : quarters) {
        std::vector<int16_t> quarter(16000);
        buildQuarterFalloff(quarter.data(), q.centreK, q.centreJ, q.exponent);
        for (int j = 0; j < 100; ++j) {
            for (int k = 0; k < 160; ++k) {
                int32_t expected = 255;
                // At the centre the distance is 0 and the division below would be by zero, so the
                // entry is set to the cap of 255.
                if (k != q.centreK || j != q.centreJ) {
                    const Real d = sqrt(Real((q.centreK - k) * (q.centreK - k) +
                                             (q.centreJ - j) * (q.centreJ - j)));
                    // The power is turned into an integer before an integer division. For exponent
                    // 1.5 and centre (160, 100), entry (0, 0) has distance 188.7 and power about
                    // 2592, and 16384 / 2592 gives 6.
                    expected = std::min<int32_t>(255, 16384 / toInt32(pow(d, q.exponent)));
                }
                ASSERT_EQ(quarter[static_cast<std::size_t>(160 * j + k)], expected)
                    << q.exponent << " at " << k << "," << j;
            }
        }
    }
}

TEST(ColouredLights, SpotCubeAndSpread) {
    SpotTable spot;
    buildSpotTable(spot);
    // The table holds a quarter of the spot, with the centre in its last entry and the fall-off
    // running towards entry 0.
    EXPECT_EQ(spot[160 * 99 + 159], 255);
    EXPECT_EQ(spot[160 * 99 + 158], 255);  // distance 1: 16384
    EXPECT_EQ(spot[0], 0);
    for (int k = 0; k < 160; ++k) ASSERT_EQ(spot[k], 0) << k;        // first row: d >= 99
    for (int j = 0; j < 100; ++j) ASSERT_EQ(spot[160 * j], 0) << j;  // first column
    // Just inside and outside level 0 along the centre row: d = 82 gives 1, 83 gives 0.
    EXPECT_EQ(spot[160 * 99 + 159 - 82], 1);
    EXPECT_EQ(spot[160 * 99 + 159 - 83], 0);

    Rig rig;
    ColouredLights effect(rig.demo);
    effect.setUp();
    // Six levels spread over 0 to 63 in steps of 12.6, rounded: 12.6 becomes 13, 25.2 becomes 25
    // and 37.8 becomes 38.
    const int levels[6] = {0, 13, 25, 38, 50, 63};
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                // A colour's entry is 36 r + 6 g + b, so the cube takes entries 0 to 215.
                const DacEntry& d = rig.pc.dac()[36 * r + 6 * g + b];
                ASSERT_EQ(d.red, levels[r]);
                ASSERT_EQ(d.green, levels[g]);
                ASSERT_EQ(d.blue, levels[b]);
            }
        }
    }
    // The random generator is not seeded here, so only the ranges of the paths can be checked.
    for (const LightPath& l : effect.lights) {
        EXPECT_TRUE(l.periodX >= 15 && l.periodX <= 49 && l.ampX >= 80 && l.ampX <= 159);
        EXPECT_TRUE(l.periodY >= 15 && l.periodY <= 49 && l.ampY >= 50 && l.ampY <= 99);
    }
    // At the start the amplitudes are capped, so the paths run at +-320 and +-300.
    effect.lights[0].periodX = 1;
    effect.frameCount = 0;  // sin(1 / 1) = 0.84
    ASSERT_TRUE(effect.frame());
    EXPECT_EQ(effect.lightX[0], 269);  // 320 sin(1) = 269.27
    // The count is put at 40 and both spreads at 8, so the loop starts from known values at frame
    // 41. Frames 41 to 1219 are 1179 in all, and the call after them reports the end. By frame 320
    // the spread has shrunk from 8 to just under 1.
    effect.frameCount = 40;
    effect.spreadX = effect.spreadY = 8.0f;
    for (int frame = 41; frame <= 1219; ++frame) {
        ASSERT_TRUE(effect.frame());
        if (frame == 320) {
            EXPECT_FLOAT_EQ(effect.spreadX, 0.99997818f);
        }
    }
    EXPECT_FALSE(effect.frame());
}

TEST(ColouredLights, PixelIsTheCubeCellOfTheThreeLevels) {
    Rig rig;
    ColouredLights effect(rig.demo);
    effect.setUp();
    effect.lightX = {0, 0, 0};
    effect.lightY = {0, 0, 0};
    effect.drawPixels();
    // Full level on all three lights is 36 * 5 + 6 * 5 + 5 = 215. The cases below take out 5 for
    // blue and 30 for green, which leaves 180, red, to the third light.
    EXPECT_EQ(rig.pixel(160, 100), 215);  // all three full: white
    EXPECT_EQ(rig.pixel(0, 0), 0);
    effect.lightX = {0, 320, -320};  // lights 2 and 3 far off
    effect.drawPixels();
    EXPECT_EQ(rig.pixel(160, 100), 5);  // light 1 drives blue only
    effect.lightX = {-320, 0, 320};
    effect.drawPixels();
    EXPECT_EQ(rig.pixel(160, 100), 30);  // light 2 drives green
}

TEST(CircleBlobs, FieldAndFolds) {
    BlobField field;
    buildBlobField(field);
    // The field is the fall-off with exponent 1.5 and centre (160, 100). Entry 160 * 99 is 160
    // columns and one row from it: 160 to the power 1.5 is about 2024, and 16384 / 2024 gives 8.
    EXPECT_EQ(field[0], 6);
    EXPECT_EQ(field[160 * 99 + 159], 255);
    EXPECT_EQ(field[160 * 99], 8);
    EXPECT_EQ(field[159], 16);
    EXPECT_GT(*std::min_element(field.data(), field.data() + field.count), 0);

    Rig rig;
    CircleBlobs effect(rig.demo);
    effect.setUp();
    // setUp writes the folds into the shared wave tables, so an effect that needs the plasma waves
    // must fill them again afterwards.
    const auto& columnFold = rig.demo.waves().waveA;
    const auto& rowFold = rig.demo.waves().waveB;
    // The fold mirrors the quarter across the middle: columns 159 and 160 both read field column
    // 159, and 319 reads column 0. Just outside the screen, at -1 and 320, it also gives 0.
    EXPECT_EQ(columnFold[159], 159);
    EXPECT_EQ(columnFold[160], 159);
    EXPECT_EQ(columnFold[319], 0);
    EXPECT_EQ(columnFold[-1], 0);
    EXPECT_EQ(columnFold[320], 0);
    // Row folds are already multiplied by the field's width of 160, so a row and a column fold add
    // up to a field index.
    EXPECT_EQ(rowFold[99], 160 * 99);
    EXPECT_EQ(rowFold[100], 160 * 99);
    EXPECT_EQ(rowFold[199], 0);
    EXPECT_EQ(rowFold[200], 0);
    // Palette entries 0..127 stay black; the columns at the sides are never drawn.
    for (int e = 0; e < 128; ++e) ASSERT_EQ(rig.pc.dac()[e].red + rig.pc.dac()[e].blue, 0);
    // The marker in column 0 must survive a drawn frame, which shows that the side columns are
    // left alone.
    rig.vram()[0] = 77;
    ASSERT_TRUE(effect.frame());
    EXPECT_EQ(rig.pixel(0, 0), 77);
}

// The rows are added as straight runs of the field; every pixel must still be the
// sum the fold look-ups give, with the blobs anywhere on their paths.
TEST(CircleBlobs, PixelsAreThoseOfTheFoldLookUps) {
    Rig rig;
    CircleBlobs effect(rig.demo);
    effect.setUp();
    const auto& columnFold = rig.demo.waves().waveA;
    const auto& rowFold = rig.demo.waves().waveB;
    // The cases put blobs at 127 columns and 99 rows from the middle on either side, stack several
    // on one spot, and scatter others between.
    const std::array<int16_t, 7> xs[] = {{-127, 127, 0, -1, 1, 64, -64},
                                         {127, 127, 127, 127, 127, 127, 127},
                                         {-127, -127, -127, -100, -50, 3, 90}};
    const std::array<int16_t, 7> ys[] = {
        {-99, 99, 0, 50, -50, 1, -1}, {99, 99, 99, 0, 0, 0, 0}, {-99, -99, -99, -99, 20, 40, 60}};
    for (int c = 0; c < 3; ++c) {
        effect.blobX = xs[c];
        effect.blobY = ys[c];
        effect.drawPixels();
        for (int y = 0; y < 200; ++y) {
            for (int x = 24; x <= 295; ++x) {
                int sum = 0;
                for (int n = 0; n < 7; ++n) {
                    // Seven field values are added before the cap. Near a single centre the sum
                    // already passes 255, so the cap must come after the addition.
                    sum += effect.blobField[rowFold[y - effect.blobY[n]] +
                                            columnFold[x - effect.blobX[n]]];
                }
                ASSERT_EQ(rig.pixel(x, y), std::min(255, sum)) << c << ": " << x << "," << y;
            }
            ASSERT_EQ(rig.pixel(23, y), 0);
            ASSERT_EQ(rig.pixel(296, y), 0);
        }
    }
}

TEST(CircleBlobs, RingColourAndItsPalette) {
    Rig rig;
    CircleBlobs effect(rig.demo);
    effect.setUp();
    // One step of 32 moves red from 1 to 0.97 and blue from 1 to 1.09, and both round back to 1.
    ASSERT_TRUE(effect.frame());            // frame 1: (1,1,1) towards (0,2,4), step 1 of 32
    EXPECT_EQ(effect.ringColour().red, 1);  // 0.97 -> 1
    EXPECT_EQ(effect.ringColour().green, 1);
    EXPECT_EQ(effect.ringColour().blue, 1);  // 1.09 -> 1
    effect.colourFrom = {0, 0, 63};
    effect.colourTo = {0, 0, 0};
    effect.segmentLength = 10;
    // Halfway between 63 and 0 is 31.5, which rounds to 32. Red, at 0 on both ends, still comes
    // out as 1.
    effect.segmentStep = 5;
    const RingColour mid = effect.ringColour();
    EXPECT_EQ(mid.red, 1);    // 0 is shown as 1
    EXPECT_EQ(mid.blue, 32);  // 31.5 -> 32
    // The ring rises from black at 128 to the full colour at 191, and falls from the full colour
    // at 192 back to black at 255. Each half has 63 steps, so entry 160 has 32 / 63 of each
    // component.
    effect.writeRingPalette({63, 30, 1});
    const auto& dac = rig.pc.dac();
    EXPECT_EQ(dac[128].red, 0);
    EXPECT_EQ(dac[191].red, 63);
    EXPECT_EQ(dac[192].green, 30);
    EXPECT_EQ(dac[255].red, 0);
    EXPECT_EQ(dac[160].green, 15);  // 32 * 30 / 63 = 15.24
    EXPECT_EQ(dac[223].blue, 1);    // 32 / 63 = 0.51
}

// Where the final fade starts decides where the effect ends.
TEST(CircleBlobs, FinalFadeAndHardLimit) {
    struct Case {
        int lastRandomEnd;  // frame at which the last random segment ends
        int endsAt;         // frame at which frame() reports the end
    } cases[] = {{1600, 1857}, {1601, 1857}, {1700, 1955}, {1855, 2101}, {1858, 2101}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastRandomEnd);
        Rig rig;
        CircleBlobs effect(rig.demo);
        effect.setUp();
        // The effect is moved to frame 1500 and given a segment whose length makes it end at the
        // chosen frame: for 1700 that is 200.
        effect.frameCount = 1500;
        effect.segmentStep = 0;
        effect.segmentLength = static_cast<int16_t>(c.lastRandomEnd - 1500);
        effect.colourTo = {63, 40, 0};
        int frame = 1500;
        // The local counter follows only the frames that were drawn. The assertion at the end of
        // the loop stops the test should frame() go on past 2100.
        while (effect.frame()) {
            ++frame;
            const RingColour colour = effect.ringColour();
            if (c.endsAt == 2101) {
                // No final fade: the last target holds (0 shown as 1).
                if (frame >= c.lastRandomEnd) {
                    ASSERT_EQ(colour.red, 63);
                    ASSERT_EQ(colour.blue, 1);
                }
            }
            ASSERT_LE(frame, 2100);
        }
        // The call that reports the end has already counted its frame, so an end at 1857 means
        // that 1856 was the last frame drawn.
        EXPECT_EQ(effect.frameCount, c.endsAt);
        if (c.endsAt < 2101) {
            EXPECT_TRUE(effect.finalFade);
            // The last frame drawn shows the dimmest ring: every component 1.
            EXPECT_EQ(rig.pc.dac()[191].red, 1);
            EXPECT_EQ(rig.pc.dac()[191].green, 1);
        }
    }
}

TEST(PlasmaInBlobs, Tables) {
    TriangleWave tri;
    buildTriangleWave(tri);
    const struct {
        long i;
        int v;
    } tris[] = {{0, 0},    {63, 63}, {64, 63},  {65, 62},  {127, 0},  {128, 0},  {129, 1},
                {156, 28}, {-1, 0},  {-64, 63}, {-65, 63}, {-128, 0}, {-129, 0}, {-156, 27}};
    // The wave climbs from 0 to 63, holds 63 for two entries and falls back, with a period of 128.
    // Negative indices mirror it about -0.5: entry -156 equals entry 155, which is 155 - 128 = 27.
    for (const auto& t : tris) EXPECT_EQ(tri[t.i], t.v) << t.i;

    ShadeProduct shade;
    buildShadeProduct(shade);
    // The entry for a and b is at 64 a + b and holds a * b / 63 rounded to the nearest integer, so
    // 63 leaves the other factor unchanged and 0 gives black.
    EXPECT_EQ(shade[64 * 63 + 63], 63);
    EXPECT_EQ(shade[64 * 0 + 63], 0);
    EXPECT_EQ(shade[64 * 21 + 3], 1);  // 63/63
    EXPECT_EQ(shade[64 * 63 + 31], 31);
    EXPECT_EQ(shade[64 * 9 + 7], 1);   // 63/63 = 1
    EXPECT_EQ(shade[64 * 1 + 31], 0);  // 0.49
    EXPECT_EQ(shade[64 * 1 + 32], 1);  // 0.51

    // The pixel loop's arithmetic forms of both tables, over their whole ranges.
    for (long i = TriangleWave::first; i <= TriangleWave::last; ++i) {
        // All lanes get the same value, so reading the first lane is enough.
        ASSERT_EQ(triangleWaveLanes(lanes::splat(static_cast<int16_t>(i)))[0], tri[i]) << i;
    }
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            ASSERT_EQ(shadeProductLanes(lanes::splat(static_cast<int16_t>(a)),
                                        lanes::splat(static_cast<int16_t>(b)))[0],
                      shade[static_cast<std::size_t>(64 * a + b)])
                << a << " " << b;
        }
    }

    BlobSpot spot;
    buildBlobSpot(spot);
    EXPECT_EQ(spot[160 * 99 + 159], 255);
    // The farthest corner still holds 18, so three overlapping spots add up to at least 54 at
    // every pixel.
    EXPECT_EQ(spot[0], 18);
    EXPECT_EQ(*std::min_element(spot.data(), spot.data() + spot.count), 18);

    Rig rig;
    PlasmaInBlobs effect(rig.demo);
    effect.setUp();
    // The pixel formula can reach index -158: -31 from the inner ripple, -127 from rippleB and
    // phase 0. A filled entry would be 31 sin(-6.32) = -1.14, so the 0 shows that the sine values
    // start later. Index -156 is the lowest that y - phase reaches.
    EXPECT_EQ(effect.rippleC[-158], 0);
    EXPECT_EQ(effect.rippleC[-156], 1);  // 31 sin(-6.24) = 1.338
    // The highest index is scroll phase 156 plus column 319, which is 475.
    EXPECT_EQ(effect.rippleC[475], 5);   // 31 sin(19) = 4.646, the last entry
    EXPECT_EQ(effect.rippleA[0], 0);
    EXPECT_EQ(effect.rippleB[55], 127);  // 127 sin(1.5714)
    // The hardware palette starts black, while the target colours wait in savedPalette for the
    // fades.
    for (const DacEntry& d : rig.pc.dac()) ASSERT_EQ(d.red + d.green + d.blue, 0);
    // The ring colours climb by 2 an entry, so entry 159 has 2 * 31 = 62. The fall mirrors the
    // climb from 160 on and reaches 0 at 191.
    EXPECT_EQ(rig.services.savedPalette.green[159], 62);
    EXPECT_EQ(rig.services.savedPalette.green[160], 62);
    EXPECT_EQ(rig.services.savedPalette.green[191], 0);
    EXPECT_EQ(rig.services.savedPalette.red[255], 63);
}

// The frame's loop sums unfolded rows sixteen pixels at a time and computes the
// plasma only where a block reaches it; every pixel must still be the one the
// per-pixel formula gives, for lights at the ends of their paths and in between.
TEST(PlasmaInBlobs, PixelsAreThoseOfThePerPixelFormula) {
    Rig rig;
    PlasmaInBlobs effect(rig.demo);
    effect.setUp();
    const struct {
        // The phase takes even values from 0 to 156. The cases include both ends, and lights 159
        // columns and 99 rows from the middle.
        int16_t x[3], y[3], scrollPhase;
    } frames[] = {{{0, 0, 0}, {0, 0, 0}, 0},
                  {{159, -159, 20}, {99, -99, 5}, 156},
                  {{-40, 35, 10}, {-20, 30, 12}, 78},
                  {{-159, 159, -159}, {-99, 99, 0}, 2}};
    for (const auto& f : frames) {
        for (int l = 0; l < 3; ++l) {
            effect.lightX[l] = f.x[l];
            effect.lightY[l] = f.y[l];
        }
        effect.scrollPhase = f.scrollPhase;
        effect.drawPixels();
        const int phase = f.scrollPhase;
        int plasma = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                int field = 0;
                for (int l = 0; l < 3; ++l) {
                    field += effect.blobSpot[effect.spotRowFold[y - f.y[l]] +
                                             effect.spotColumnFold[x - f.x[l]]];
                }
                field = std::min(255, field);
                int colour = field;
                // From 192 up the field's excess sets the brightness of the plasma. An excess of 0
                // gives colour 192 whatever the wave holds, and an excess of 63 with a wave value
                // of 63 gives 255.
                if (field >= 192) {
                    const int p =
                        effect.rippleC[phase + x] + effect.rippleA[y + x] +
                        effect.rippleC[effect.rippleC[y - phase] + effect.rippleB[x] + phase] +
                        effect.rippleC[y];
                    colour = 192 + (*effect.shadeProduct)[static_cast<std::size_t>(
                                       64 * (field - 192) + effect.triangleWave[p])];
                    ++plasma;
                }
                ASSERT_EQ(rig.pixel(x, y), colour) << x << "," << y;
            }
        }
        // Without this check, a case in which no pixel reached 192 would pass and leave the plasma
        // branch untested.
        EXPECT_GT(plasma, 0);
    }
}

TEST(PlasmaInBlobs, CountersAndFades) {
    Rig rig;
    PlasmaInBlobs effect(rig.demo);
    effect.setUp();
    // The target colours are copied by value, so the comparison at frame 767 uses them as they
    // stood before the first frame.
    const PaletteTables saved = rig.services.savedPalette;
    const auto& dac = rig.pc.dac();
    for (int frame = 1; frame <= 2799; ++frame) {
        ASSERT_TRUE(effect.frame());
        // The phase goes up by 2 a frame and wraps after 79 frames: frame 78 has 156, and frame 79
        // has 0.
        ASSERT_EQ(effect.scrollPhase, 2 * (frame % 79));
        // Ring entries below 192 and plasma entries from 192 up fade separately, so each check
        // looks at both groups or at the one that should have arrived.
        if (frame == 256) {
            EXPECT_EQ(dac[159].green, 62);  // rings faded in exactly
            EXPECT_EQ(dac[255].red, 0);     // plasma still black
        }
        if (frame == 767) {
            for (int e = 192; e < 256; ++e) ASSERT_EQ(dac[e].red, saved.red[e]) << e;
        }
        // Between these two frames the rings are dark while the plasma keeps its colours.
        if (frame == 1767 || frame == 2499) {
            for (int e = 128; e < 192; ++e) ASSERT_EQ(dac[e].green, 0) << e;
            EXPECT_EQ(dac[255].red, 63);
        }
        // The effect passes through white before its end: all components of all entries are at 63.
        if (frame == 2755) {
            for (const DacEntry& d : dac) ASSERT_EQ(d.red + d.green + d.blue, 3 * 63);
        }
    }
    EXPECT_FALSE(effect.frame());
}

}  // namespace
}  // namespace retrace
