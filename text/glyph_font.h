#pragma once
// The 16x16 glyph font of the intro and its two text layers per pixel: one page in
// the low 4 bits of every pixel, another in the high 4 bits, so that a palette change
// alone shows either page or blends one into the other. The font and the pages are
// kept in the demo state (state/glyph_tables.h).
#include <cstdint>

#include "state/glyph_tables.h"

namespace retrace {

struct Demo;

// Reads "fonts16.fnt": 256 map bytes, then the glyphs' intensity bytes in file order.
// A map value beyond the last glyph would index outside the glyph table; it is read
// as glyph 0, the blank.
void loadGlyphFont(Demo& demo);

// Page pageA into the low 4 bits and page pageB into the high 4 bits of every pixel
// of rows 0..191; rows 192..199 are left as they are.
void drawTextLayer(Demo& demo, int16_t pageA, int16_t pageB);

}  // namespace retrace
