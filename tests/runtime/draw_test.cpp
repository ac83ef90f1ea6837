// The drawing and text primitives.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <utility>

#include "runtime/draw.h"
#include "runtime/text_output.h"
#include "tests/support/rig.h"

namespace retrace {
namespace {

using testing::Rig;
using Points = std::set<std::pair<int, int>>;

// Draws on an emulated screen and checks which pixels or character cells changed. The graphics
// tests mostly scan the whole screen for one colour and compare the resulting set, or its size,
// with the expected shape, so stray pixels fail as well as absent ones. Shapes that share a rig
// take different colours, which keeps their sets apart. The text tests look at video memory and at
// the cursor left behind by each call, so their statements depend on order.
Points inked(Rig& rig, int colour) {
    Points p;
    for (int y = 0; y < screenHeight(rig.services); ++y) {
        for (int x = 0; x < screenWidth(rig.services); ++x) {
            if (readPixel(rig.services, x, y) == colour) p.insert({x, y});
        }
    }
    return p;
}

// Both ends are included, so run(0, 2, 0) holds three points; x1 greater than x2 gives an empty
// set.
Points run(int x1, int x2, int y) {
    Points p;
    for (int x = x1; x <= x2; ++x) p.insert({x, y});
    return p;
}

TEST(Line, QuarterPixelRuleAndBothDirections) {
    // The ideal height is x / 10: 0.2 at x = 2 stays on row 0, while 0.3 at x = 3 is already on
    // row 1, well before the halfway point.
    Points expected = run(0, 2, 0);
    const Points rest = run(3, 10, 1);
    expected.insert(rest.begin(), rest.end());
    for (auto [x1, y1, x2, y2] : {std::tuple{0, 0, 10, 1}, std::tuple{10, 1, 0, 0}}) {
        // A fresh screen for each direction, or pixels left by the first line could hide gaps in
        // the second.
        Rig rig;
        line(rig.services, x1, y1, x2, y2, 9);
        EXPECT_EQ(inked(rig, 9), expected);
    }
}

TEST(Line, VerticalDiagonalAndSinglePoint) {
    Rig rig;
    line(rig.services, 5, 10, 5, 7, 1);
    EXPECT_EQ(inked(rig, 1), (Points{{5, 7}, {5, 8}, {5, 9}, {5, 10}}));
    line(rig.services, 0, 0, 3, 3, 2);
    EXPECT_EQ(inked(rig, 2), (Points{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    line(rig.services, 50, 50, 50, 50, 3);
    EXPECT_EQ(inked(rig, 3), (Points{{50, 50}}));
}

TEST(Line, ClippedAtTheScreenEdges) {
    Rig rig;
    line(rig.services, -10, 5, 10, 5, 4);
    EXPECT_EQ(inked(rig, 4), run(0, 10, 5));
    // This line slants but its x stays at -1 or less, so no part of it may appear at column 0.
    line(rig.services, -50, -50, -1, 300, 5);  // wholly outside
    line(rig.services, 400, 0, 500, 100, 5);
    EXPECT_TRUE(inked(rig, 5).empty());
    line(rig.services, 310, 100, 330, 100, 6);
    EXPECT_EQ(inked(rig, 6), run(310, 319, 100));
}

TEST(Boxes, FilledBoxCornersInAnyOrderAndClipped) {
    Rig rig;
    filledBox(rig.services, 10, 10, 5, 5, 7);
    Points square;
    for (int y = 5; y <= 10; ++y) {
        const Points r = run(5, 10, y);
        square.insert(r.begin(), r.end());
    }
    EXPECT_EQ(inked(rig, 7), square);
    // Column 320 and row 200 are one past the last, so clipping must leave exactly 320 * 200 =
    // 64000 pixels.
    filledBox(rig.services, 0, 0, 320, 200, 255);
    EXPECT_EQ(inked(rig, 255).size(), 64000u);
    // Row 200 would start at offset 64000, so an unclipped bottom row would show up here.
    for (std::size_t i = 64000; i < 70000; ++i) ASSERT_EQ(rig.vram()[i], 0) << i;
    outlineBox(rig.services, 1, 1, 3, 3, 8);
    // A 3x3 outline has 9 - 1 = 8 pixels; a ninth would mean the centre was filled.
    EXPECT_EQ(inked(rig, 8).size(), 8u);
}

TEST(Pixels, ColoursUseTheLowByteAndClampInTheSixteenColourMode) {
    Rig rig(VideoMode::Vga640x480x16);
    line(rig.services, 0, 0, 0, 0, 20);
    line(rig.services, 1, 0, 1, 0, 631);  // low byte 119
    // The low byte is taken before the clamp: 256 becomes 0, whereas clamping first would give 15.
    line(rig.services, 2, 0, 2, 0, 256);  // low byte 0
    setPixel(rig.services, 3, 0, 9);
    EXPECT_EQ(readPixel(rig.services, 0, 0), 15);
    EXPECT_EQ(readPixel(rig.services, 1, 0), 15);
    EXPECT_EQ(readPixel(rig.services, 2, 0), 0);
    EXPECT_EQ(readPixel(rig.services, 3, 0), 9);
    EXPECT_EQ(readPixel(rig.services, 640, 0), -1);
    EXPECT_EQ(readPixel(rig.services, 0, -1), -1);
    setPixel(rig.services, -1, 5, 3);  // outside: nothing
    Rig vga;
    // With 256 colours the low byte is kept whole, with no clamp to 15.
    setPixel(vga.services, 4, 4, 0x1FE);
    EXPECT_EQ(vga.pixel(4, 4), 0xFE);
}

TEST(FloodFill, FillsTheEnclosedAreaUpToTheBorderAndTheScreenEdge) {
    Rig rig;
    outlineBox(rig.services, 10, 10, 20, 20, 15);
    // Offset 4815 is pixel (15, 15). It already has the fill colour, and the fill must still reach
    // everything around it.
    rig.vram()[15 * 320 + 15] = 4;  // a pixel of another colour inside
    floodFill(rig.services, 12, 12, 4, 15);
    EXPECT_EQ(inked(rig, 4).size(), 81u);  // 9x9 interior
    EXPECT_EQ(rig.pixel(9, 9), 0);
    floodFill(rig.services, 10, 10, 3, 15);  // starts on the border: nothing
    EXPECT_TRUE(inked(rig, 3).empty());
    floodFill(rig.services, 0, 0, 2, 15);  // everything outside the box
    // The box covers 11 * 11 = 121 pixels, border and interior, and none of them may change.
    EXPECT_EQ(inked(rig, 2).size(), 64000u - 121u);
}

TEST(Circle, RoundAndSymmetricInTheSquarePixelMode) {
    Rig rig(VideoMode::Vga640x480x16);
    // The radius acts as 100, not 100.4: the extreme points checked below are exactly 100 from the
    // centre.
    circle(rig.services, 320, 240, Real(100.4), 7);
    const Points p = inked(rig, 7);
    for (auto [x, y] : p) {
        const double d = std::hypot(x - 320, y - 240);
        EXPECT_NEAR(d, 100.0, 0.75);
        // Mirroring about the centre (320, 240) maps x to 640 - x and y to 480 - y.
        EXPECT_TRUE(p.count({640 - x, y}) && p.count({x, 480 - y}));
    }
    EXPECT_TRUE(p.count({420, 240}) && p.count({320, 140}));
    circle(rig.services, 0, 0, 50, 8);  // clipped
    EXPECT_TRUE(inked(rig, 8).count({50, 0}));
    EXPECT_THROW(circle(rig.services, 10, 10, -1, 8), FatalError);
}

TEST(Text, CellsWrappingAndTheScrollingArea) {
    Rig rig(VideoMode::Text80x25);
    clearScreen(rig.services);
    auto cell = [&](int row, int column) {
        // Rows and columns count from 1 and a cell takes two bytes, the character first: cell(2,
        // 32) reads offset (80 + 31) * 2 = 222.
        return static_cast<char>(rig.vram()[((row - 1) * 80 + column - 1) * 2]);
    };
    setCursor(rig.services, 2, 32);
    printLine(rig.services, "Congratulations!");
    EXPECT_EQ(cell(2, 32), 'C');
    EXPECT_EQ(rig.services.cursor.row, 3);
    printLine(rig.services, std::string(80, 'x'));  // exactly a row: no empty row after it
    EXPECT_EQ(rig.services.cursor.row, 4);
    printLine(rig.services, std::string(81, 'y'));  // the 81st wraps to the next row
    EXPECT_EQ(cell(5, 1), 'y');
    EXPECT_EQ(rig.services.cursor.row, 6);
    setCursor(rig.services, 24, 1);
    // Moving on from row 24 scrolls the area instead, so the text ends on row 23 and the cursor
    // stays on 24.
    printLine(rig.services, "bottom of the area");
    EXPECT_EQ(rig.services.cursor.row, 24);  // the area scrolled
    EXPECT_EQ(cell(23, 1), 'b');
    EXPECT_EQ(cell(1, 32), 'C');  // row 2 moved up to row 1
    EXPECT_EQ(cell(24, 1), ' ');
    setCursor(rig.services, 25, 1);
    printLine(rig.services, "last");  // outside the area: nothing scrolls
    EXPECT_EQ(cell(25, 1), 'l');
    EXPECT_EQ(cell(23, 1), 'b');
}

TEST(Text, GraphicsCellsUseTheForegroundAndClearTheRest) {
    Rig rig;
    // The box covers exactly the 8x8 cell at row 1, column 1, so the space printed there must
    // erase all of it.
    filledBox(rig.services, 0, 0, 7, 7, 9);
    setTextColour(rig.services, 0x10E);
    setCursor(rig.services, 1, 1);
    printLine(rig.services, " ");
    EXPECT_TRUE(inked(rig, 9).empty());  // a blank cell is colour 0
    EXPECT_EQ(rig.services.cursor.colour, 14);
    setCursor(rig.services, 3, 40);
    printLine(rig.services, "AB");  // 'B' wraps to row 4, column 1
    EXPECT_EQ(rig.services.cursor.row, 5);
}

}  // namespace
}  // namespace retrace
