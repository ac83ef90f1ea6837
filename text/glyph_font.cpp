#include "text/glyph_font.h"

#include "driver/demo.h"

namespace retrace {

void loadGlyphFont(Demo& demo) {}
void drawTextLayer(Demo& demo, int16_t pageA, int16_t pageB) {}

}  // namespace retrace
