#pragma once
// The 16x16 glyph font of the intro and its two text layers per pixel: one page in
// the low 4 bits of every pixel, another in the high 4 bits, so that a palette change
// alone shows either page or blends one into the other.
#include <array>
#include <cstdint>

namespace retrace {

struct Demo;

constexpr int kGlyphCount = 86;
constexpr int kGlyphFontBytes = 256 + kGlyphCount * 256;  // map, then the glyphs

struct GlyphFont {
    std::array<int16_t, 256> glyphMap{};                   // character code -> glyph
    std::array<int16_t, kGlyphCount * 256> glyphPixels{};  // glyph*256 + y*16 + x
};

// 4 pages of 12 lines of 20 characters, one a 16-pixel glyph cell.
constexpr int kIntroPageCount = 4;
constexpr int kIntroRows = 12;
constexpr int kIntroColumns = 20;
using IntroLine = std::array<char, kIntroColumns>;
struct IntroPages {
    std::array<std::array<IntroLine, kIntroRows>, kIntroPageCount> lines{};
};

// Reads "fonts16.fnt": 256 map bytes, then the glyphs' intensity bytes in file order.
// A map value beyond the last glyph would index outside the glyph table; it is read
// as glyph 0, the blank.
void loadGlyphFont(Demo& demo);

// Page pageA into the low 4 bits and page pageB into the high 4 bits of every pixel
// of rows 0..191; rows 192..199 are left as they are.
void drawTextLayer(Demo& demo, int16_t pageA, int16_t pageB);

}  // namespace retrace
