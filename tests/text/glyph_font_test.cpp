// The glyph font: the tool's refusals, what the font covers, the loader's
// handling of missing, short and foreign files, and the two text layers per pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/draw.h"
#include "runtime/files.h"
#include "tests/support/files.h"
#include "tests/support/rig.h"
#include "text/glyph_font.h"
#include "text/intro_text.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;
using testing::Rig;
using testing::runTool;
using testing::scratchDir;
using testing::writeAll;

const std::string kSource = RETRACE_SOURCE_DIR;

TEST(GlyphFontData, ToolRejectsABadDrawingNamingTheLine) {
    const fs::path dir = scratchDir("glyph-font-bad");
    const struct {
        const char* drawing;
        const char* message;
    } cases[] = {
        {"glyph A\n", "line 1: the first glyph must be the blank"},
        {"glyph space\nglyph A\nbrush 1,2\n", "line 3: unknown command 'brush'"},
        {"glyph space\nglyph A\nstroke 1,2 3;4\n", "line 3: '3;4' is not a point"},
        {"glyph space\nglyph A\nglyph A\n", "line 3: the character 'A' has a glyph already"},
        {"glyph space\nglyph A\narc 5,5 2,2 90 45\n", "line 3: arc needs"},
        {"glyph space\nglyph A\n", "the font needs 86 glyphs, the drawing has 2"},
    };
    for (const auto& c : cases) {
        std::ofstream(dir / "bad.txt") << c.drawing;
        std::string err;
        EXPECT_NE(runTool("make_glyph_font",
                          (dir / "bad.txt").string() + " " + (dir / "out.fnt").string(), err),
                  0)
            << c.drawing;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

// Every character of the pages has a glyph with ink, except the blank; no intensity
// leaves 0..15, and glyph 0 is empty, so unmapped characters draw nothing.
TEST(GlyphFontData, CoversEveryCharacterOfThePages) {
    Rig rig;
    loadGlyphFont(rig.demo);
    fillIntroPages(rig.demo);
    const GlyphFont& f = rig.demo.glyphs();
    EXPECT_EQ(f.glyphMap[' '], 0);
    for (int k = 0; k < 256; ++k) EXPECT_EQ(f.glyphPixels[k], 0);
    for (int16_t v : f.glyphPixels) ASSERT_LE(v, 15);
    for (const auto& page : rig.demo.introPages().lines) {
        for (const auto& line : page) {
            for (char ch : line) {
                if (ch == ' ') continue;
                const int g = f.glyphMap[static_cast<uint8_t>(ch)];
                ASSERT_NE(g, 0) << "no glyph for '" << ch << "'";
                int ink = 0;
                for (int p = 0; p < 256; ++p) ink += f.glyphPixels[g * 256 + p];
                EXPECT_GT(ink, 30) << "'" << ch << "' draws almost nothing";
            }
        }
    }
}

TEST(GlyphFontLoader, MissingShortAndForeignFiles) {
    const fs::path dir = scratchDir("glyph-font-files");
    // Missing: every byte reads as 0, and the file is created empty.
    {
        Rig rig(VideoMode::Vga320x200x256, dir);
        rig.demo.glyphs().glyphMap.fill(7);
        rig.demo.glyphs().glyphPixels.fill(7);
        loadGlyphFont(rig.demo);
        for (int16_t v : rig.demo.glyphs().glyphMap) ASSERT_EQ(v, 0);
        for (int16_t v : rig.demo.glyphs().glyphPixels) ASSERT_EQ(v, 0);
        EXPECT_TRUE(fs::exists(dir / "fonts16.fnt"));
    }
    // Short, with a map value beyond the last glyph and intensities outside 0..15:
    // the map value is read as the blank, intensities are kept as they are, and
    // everything past the end of the file reads as 0.
    std::vector<uint8_t> bytes(256 + 300, 0);
    bytes['A'] = 85;
    bytes['B'] = 86;
    bytes['C'] = 255;
    bytes[256 + 0] = 200;
    bytes[256 + 299] = 9;
    writeAll(dir / "fonts16.fnt", bytes);
    Rig rig(VideoMode::Vga320x200x256, dir);
    rig.demo.glyphs().glyphPixels.fill(7);
    loadGlyphFont(rig.demo);
    const GlyphFont& f = rig.demo.glyphs();
    EXPECT_EQ(f.glyphMap['A'], 85);
    EXPECT_EQ(f.glyphMap['B'], 0);
    EXPECT_EQ(f.glyphMap['C'], 0);
    EXPECT_EQ(f.glyphPixels[0], 200);
    EXPECT_EQ(f.glyphPixels[299], 9);
    for (std::size_t k = 300; k < f.glyphPixels.size(); ++k) ASSERT_EQ(f.glyphPixels[k], 0) << k;
}

// Two glyphs: glyph 1 full intensity, glyph 2 a single pixel of intensity v at (3, 5).
struct LayerRig {
    Rig rig;
    LayerRig() {
        GlyphFont& f = rig.demo.glyphs();
        f.glyphMap['#'] = 1;
        f.glyphMap['.'] = 2;
        for (int p = 0; p < 256; ++p) f.glyphPixels[256 + p] = 15;
        for (auto& page : rig.demo.introPages().lines) {
            for (auto& line : page) line.fill(' ');
        }
    }
    void put(int page, int row, int column, char ch) {
        rig.demo.introPages().lines[page][row][column] = ch;
    }
};

TEST(TextLayers, EachPixelHoldsLayerBHighAndLayerALow) {
    LayerRig t;
    t.put(0, 0, 0, '#');  // A only
    t.put(1, 0, 1, '#');  // B only
    t.put(0, 0, 2, '#');  // both
    t.put(1, 0, 2, '#');
    t.put(0, 11, 19, '#');  // the last cell, A only
    filledBox(t.rig.services, 0, 192, 319, 199, 77);
    drawTextLayer(t.rig.demo, 0, 1);
    const struct {
        int x, y, pixel;
    } cases[] = {{0, 0, 15},    {15, 15, 15},  {16, 0, 240},   {31, 15, 240},
                 {32, 0, 255},  {48, 0, 0},    {304, 176, 15}, {319, 191, 15},
                 {303, 191, 0}, {319, 175, 0}, {0, 192, 77},   {319, 199, 77}};
    for (const auto& c : cases) EXPECT_EQ(t.rig.pixel(c.x, c.y), c.pixel) << c.x << "," << c.y;
}

TEST(TextLayers, GlyphRowsAndColumnsLandInTheirCell) {
    LayerRig t;
    t.rig.demo.glyphs().glyphPixels[2 * 256 + 5 * 16 + 3] = 9;
    t.put(2, 4, 7, '.');
    drawTextLayer(t.rig.demo, 2, 3);
    for (int y = 64; y < 80; ++y) {
        for (int x = 112; x < 128; ++x) {
            EXPECT_EQ(t.rig.pixel(x, y), (x == 115 && y == 69) ? 9 : 0) << x << "," << y;
        }
    }
}

// Intensities outside the format: above 15 in layer A spills into layer B's half, and
// in layer B only the low 8 bits of the sum are written.
TEST(TextLayers, IntensitiesAboveFifteenMixAsTheBitsFall) {
    LayerRig t;
    t.rig.demo.glyphs().glyphPixels[2 * 256] = 0x35;
    t.put(0, 0, 0, '.');
    t.put(1, 0, 1, '.');
    drawTextLayer(t.rig.demo, 0, 1);
    EXPECT_EQ(t.rig.pixel(0, 0), 0x35);
    EXPECT_EQ(t.rig.pixel(16, 0), 0x50);
}

}  // namespace
}  // namespace retrace
