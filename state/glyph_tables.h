#pragma once
// The intro's glyph font and its four pages of text, kept in the demo state from
// before the intro to the end (text/glyph_font.h loads and draws them).
#include <array>
#include <cstdint>

namespace retrace {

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

}  // namespace retrace
