// The title screen: the artwork's rules, the tool that builds it from its source, the
// pace of a pass, the drawn and the erased picture, the magnified caption, and the
// early end on Escape.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/dos.h"
#include "runtime/draw.h"
#include "screens/line_art_title.h"
#include "tests/support/files.h"
#include "tests/support/rig.h"

namespace retrace {
namespace {

using testing::Rig;

struct Extent {
    int x1, x2, y1, y2;
};
const Extent kExtents[9] = {{20, 60, 20, 80},   {65, 100, 20, 70},  {100, 130, 30, 70},
                            {130, 150, 20, 70}, {160, 190, 30, 70}, {180, 190, 20, 60},
                            {195, 220, 20, 70}, {225, 250, 20, 60}, {250, 305, 5, 68}};
const int kSegments[9] = {7, 8, 11, 6, 4, 0, 6, 11, 6};

bool inside(const Extent& e, int x, int y) {
    return x >= e.x1 && x <= e.x2 && y >= e.y1 && y <= e.y2;
}

void drawOutline(DisplayServices& services, const TitleOutline& o, int colour) {
    for (std::size_t k = 1; k < o.count; ++k)
        line(services, o.points[k - 1].x, o.points[k - 1].y, o.points[k].x, o.points[k].y, colour);
}

// Each shape alone: its outlines are closed and lie in its extent, and a fill from its
// fill point stays inside them (the fill never reaches the screen's edge or leaves
// the extent), paints more than a sliver, and leaves an inner outline's hole black.
TEST(TitleArtwork, ShapesAreClosedFilledInsideAndClearOfTheCaption) {
    int operations = 0, fills = 0;
    for (int s = 0; s < 9; ++s) {
        SCOPED_TRACE("shape " + std::to_string(s + 1));
        const TitleShape& shape = titleShapes()[s];
        Rig rig;
        if (shape.isBox) {
            EXPECT_TRUE(inside(kExtents[s], shape.boxFrom.x, shape.boxFrom.y));
            EXPECT_TRUE(inside(kExtents[s], shape.boxTo.x, shape.boxTo.y));
            ++operations;
            continue;
        }
        int segments = 0;
        for (const TitleOutline* o : {&shape.outer, &shape.inner}) {
            if (o->count == 0) continue;
            ASSERT_GE(o->count, 4u);
            EXPECT_TRUE(o->points[0].x == o->points[o->count - 1].x &&
                        o->points[0].y == o->points[o->count - 1].y)
                << "outline not closed";
            segments += static_cast<int>(o->count) - 1;
            drawOutline(rig.services, *o, 15);
        }
        EXPECT_EQ(segments, kSegments[s]);
        operations += segments;
        ++fills;
        floodFill(rig.services, shape.fill.x, shape.fill.y, 100, 15);
        int painted = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const int p = rig.pixel(x, y);
                if (p == 0) continue;
                ASSERT_TRUE(inside(kExtents[s], x, y))
                    << "pixel " << x << "," << y << " outside the extent";
                ASSERT_FALSE(x < 32 && y < 8) << "on the caption's cells";
                painted += p == 100;
            }
        }
        EXPECT_GT(painted, 100);
        if (shape.inner.count) {
            // A point strictly inside the inner outline: the mean of its corners.
            long double cx = 0, cy = 0;
            for (std::size_t k = 0; k + 1 < shape.inner.count; ++k) {
                cx += shape.inner.points[k].x;
                cy += shape.inner.points[k].y;
            }
            const auto n = static_cast<long double>(shape.inner.count - 1);
            EXPECT_EQ(rig.pixel(static_cast<int>(cx / n), static_cast<int>(cy / n)), 0)
                << "the hole was filled";
        }
    }
    EXPECT_EQ(operations, 60);
    EXPECT_EQ(fills, 8);
}

// Shapes that touched would let an erasing fill, bounded by black only, run into a
// neighbour's white outline. Only the stem box is meant to meet the bowl of its d.
TEST(TitleArtwork, ShapesKeepApartExceptTheStemOnItsBowl) {
    std::vector<std::vector<uint8_t>> masks;
    for (int s = 0; s < 9; ++s) {
        Rig rig;
        const TitleShape& shape = titleShapes()[s];
        if (shape.isBox) {
            filledBox(rig.services, shape.boxFrom.x, shape.boxFrom.y, shape.boxTo.x, shape.boxTo.y,
                      15);
        } else {
            drawOutline(rig.services, shape.outer, 15);
            drawOutline(rig.services, shape.inner, 15);
            floodFill(rig.services, shape.fill.x, shape.fill.y, 15, 15);
        }
        masks.emplace_back(rig.vram(), rig.vram() + 64000);
    }
    for (int a = 0; a < 9; ++a) {
        for (int b = a + 1; b < 9; ++b) {
            if (a == 4 && b == 5) continue;
            bool touch = false;
            for (int y = 1; y < 199 && !touch; ++y) {
                for (int x = 1; x < 319 && !touch; ++x) {
                    if (!masks[a][y * 320 + x]) continue;
                    for (int k : {0, 1, -1, 320, -320}) touch |= masks[b][y * 320 + x + k] != 0;
                }
            }
            EXPECT_FALSE(touch) << "shapes " << a + 1 << " and " << b + 1 << " touch";
        }
    }
}

// The program draws what the source says: the tool rebuilds the build's own artwork
// from data/src/title.txt, and refuses, naming the line, what the screen could not
// draw: a wrong count of shapes, a point off the screen, an outline too short to
// close, a shape without its fill, a box with outlines as well.
TEST(TitleArtTool, BuildsTheProgramsArtworkAndRefusesWhatTheScreenCouldNotDraw) {
    const auto dir = testing::scratchDir("title-art");
    std::string messages;
    ASSERT_EQ(testing::runTool("make_title_art",
                               "'" RETRACE_SOURCE_DIR "/data/src/title.txt' '" +
                                   (dir / "art.cpp").string() + "'",
                               messages),
              0)
        << messages;
    EXPECT_EQ(testing::readAll(dir / "art.cpp"),
              testing::readAll(RETRACE_BINARY_DIR "/generated/title_art.cpp"));

    std::string eight;
    for (int k = 0; k < 8; ++k) eight += "shape s\noutline 40,20 50,40 30,40\nfill 40,35\n";
    const std::string nine = eight + "shape box\nbox 180,20 190,60\n";
    const struct {
        std::string name, source, message;
    } cases[] = {
        {"eight", eight, "the title has 9 shapes, this file 8"},
        {"offscreen", nine + "shape t\noutline 40,20 320,40 30,40\nfill 40,35\n",
         ":28: point 320,40 lies off the 320 x 200 screen"},
        {"open", "shape t\noutline 40,20 50,40\nfill 45,35\n" + eight,
         ":2: 'outline' needs at least 3 points"},
        {"unfilled", "shape t\noutline 40,20 50,40 30,40\n" + eight,
         ":1: shape t has no fill point"},
        {"boxed", "shape t\nbox 1,1 5,5\noutline 40,20 50,40 30,40\n" + eight,
         ":1: shape t is a box and has outlines or a fill too"},
        {"loose", "fill 3,3\n" + nine, ":1: 'fill' before the first 'shape'"},
        {"word", "shape t\noutline 40,20 50x40 30,40\nfill 40,35\n" + eight,
         ":2: '50x40' is not a point X,Y"},
    };
    for (const auto& c : cases) {
        std::ofstream(dir / (c.name + ".txt")) << c.source;
        std::filesystem::remove(dir / "out.cpp");
        EXPECT_NE(
            testing::runTool("make_title_art",
                             (dir / (c.name + ".txt")).string() + " " + (dir / "out.cpp").string(),
                             messages),
            0)
            << c.name;
        EXPECT_NE(messages.find(c.message), std::string::npos) << c.name << ": " << messages;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.cpp")) << c.name;
    }
}

TEST(LineArtTitle, APassWaits890FramesAndTheSecondErasesEverything) {
    Rig rig;
    const uint32_t seed = rig.services.randomSeed;
    drawLineArtTitle(rig.demo, 15);
    EXPECT_EQ(rig.pc.framesCompleted(), 890u);
    // One random draw per fill.
    Rig draws;
    draws.services.randomSeed = seed;
    for (int k = 0; k < 8; ++k) random(draws.services);
    EXPECT_EQ(rig.services.randomSeed, draws.services.randomSeed);

    // Nothing outside the shapes' extents, the caption, its magnified copy and the two
    // text rows.
    auto allowed = [](int x, int y) {
        for (const Extent& e : kExtents) {
            if (inside(e, x, y)) return true;
        }
        return (x < 32 && y < 8) || (x >= 40 && x <= 295 && y >= 100 && y <= 163) ||
               (y >= 168 && y < 184);
    };
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (!allowed(x, y)) {
                ASSERT_EQ(rig.pixel(x, y), 0) << x << "," << y;
            }
        }
    }
    // The magnified caption: every pixel of the small one as an 8x8 block, black where
    // it is black and shaded where it is lit, by a sine down and a cosine across
    // (15 sin(i/45) + 15 cos(j/45) + 30, from 15 at most 60).
    for (int i = 0; i < 64; ++i) {
        for (int j = 0; j < 256; ++j) {
            const int d = rig.pixel(j / 8, i / 8);
            ASSERT_TRUE(d == 0 || d == 1);
            const int shade = rig.pixel(j + 40, i + 100);
            if (d == 0) {
                ASSERT_EQ(shade, 0) << j << "," << i;
            } else {
                ASSERT_TRUE(shade >= 15 && shade <= 60) << j << "," << i << ": " << shade;
            }
        }
    }
    const struct {
        int i, j, shade;
    } shades[] = {
        {3, 20, 45},    // 44.54
        {8, 8, 47},     // 47.42
        {20, 50, 43},   // 43.10
        {40, 100, 33},  // 32.55
        {50, 220, 46},  // 46.08
        {55, 231, 50},  // 50.23
    };
    for (const auto& c : shades) {
        ASSERT_EQ(rig.pixel(c.j / 8, c.i / 8), 1) << c.j << "," << c.i;
        EXPECT_EQ(rig.pixel(c.j + 40, c.i + 100), c.shade) << c.j << "," << c.i;
    }
    // The second line fills row 23 to its last column, and row 24 stays empty.
    int lastCell = 0;
    for (int y = 176; y < 184; ++y) {
        for (int x = 312; x < 320; ++x) lastCell += rig.pixel(x, y) == 15;
    }
    EXPECT_GT(lastCell, 0) << "'g' of anything in the last column";
    for (int x = 0; x < 320; ++x) ASSERT_EQ(rig.pixel(x, 188), 0);

    drawLineArtTitle(rig.demo, 0);
    EXPECT_EQ(rig.pc.framesCompleted(), 1780u);
    EXPECT_EQ(rig.services.randomSeed, draws.services.randomSeed) << "erasing draws no colours";
    for (int k = 0; k < 64000; ++k)
        ASSERT_EQ(rig.vram()[k], 0) << "left at " << k % 320 << "," << k / 320;
}

TEST(LineArtTitle, EscapeEndsAPassAtItsNextWait) {
    // Held from the start: the first segment is drawn, its wait lasts one frame.
    Rig rig;
    rig.pc.keyEvent(0x01);
    drawLineArtTitle(rig.demo, 15);
    EXPECT_EQ(rig.pc.framesCompleted(), 1u);
    const TitlePoint* p = titleShapes()[0].outer.points;
    Rig first;
    line(first.services, p[0].x, p[0].y, p[1].x, p[1].y, 15);
    for (int k = 0; k < 64000; ++k) ASSERT_EQ(rig.vram()[k], first.vram()[k]) << k;

    // Seen during the wait after the small caption: no magnified copy.
    Rig late;
    late.host.pressKey(600 + 80 + 30, 600 + 80 + 32, 0x01, 0x1B);
    drawLineArtTitle(late.demo, 15);
    EXPECT_EQ(late.pc.framesCompleted(), 710u);
    int caption = 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 32; ++x) caption += late.pixel(x, y) == 1;
    }
    EXPECT_GT(caption, 0);
    for (int y = 100; y < 164; ++y) {
        for (int x = 40; x < 296; ++x) ASSERT_EQ(late.pixel(x, y), 0);
    }
}

}  // namespace
}  // namespace retrace
