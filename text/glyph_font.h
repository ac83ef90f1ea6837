#pragma once
// The 16x16 glyph font of the intro and its two text layers per pixel.
#include <array>
#include <cstdint>
#include <string>

namespace retrace {

struct Demo;

struct GlyphFont {
    std::array<int16_t, 256> glyphMap{};
    std::array<int16_t, 86 * 256> glyphPixels{};
};

// 4 pages of 12 lines of 20 characters.
struct IntroPages {
    std::array<std::array<std::string, 12>, 4> lines;
};

void loadGlyphFont(Demo& demo);
void drawTextLayer(Demo& demo, int16_t pageA, int16_t pageB);

}  // namespace retrace
