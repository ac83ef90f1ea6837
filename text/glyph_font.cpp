/*
 * Fills the font tables in the demo state from a file, then composes two text pages from them
 * straight into video memory. Loading must come first, as drawing only looks glyphs up.
 */
#include "text/glyph_font.h"

#include "runtime/files.h"
#include "state/demo_state.h"

namespace retrace {

void loadGlyphFont(Demo& demo) {
    DisplayServices& services = demo.services;
    GlyphFont& font = demo.glyphs();
    openFile(services, "fonts16.fnt", 1);
    const auto map = readBytes(services, 1, 256);
    for (int n = 0; n < 256; ++n) font.glyphMap[n] = map[n] < kGlyphCount ? map[n] : 0;
    const auto pixels = readBytes(services, 1, kGlyphCount * 256);
    for (int k = 0; k < kGlyphCount * 256; ++k) font.glyphPixels[k] = pixels[k];
    closeFile(services, 1);
}

void drawTextLayer(Demo& demo, int16_t pageA, int16_t pageB) {
    const GlyphFont& font = demo.glyphs();
    const auto& linesA = demo.introPages().lines.at(pageA);
    const auto& linesB = demo.introPages().lines.at(pageB);
    uint8_t* vram = demo.pc().videoMemory();
    for (int r = 0; r < kIntroRows; ++r) {
        for (int k = 0; k < kIntroColumns; ++k) {
            // The cast keeps characters above 127 from becoming negative indexes where char is
            // signed. Glyph 3 starts at 3 * 256 = 768.
            const int16_t* glyphA =
                &font.glyphPixels[font.glyphMap[static_cast<uint8_t>(linesA[r][k])] * 256];
            const int16_t* glyphB =
                &font.glyphPixels[font.glyphMap[static_cast<uint8_t>(linesB[r][k])] * 256];
            for (int y = 0; y < 16; ++y) {
                uint8_t* row = vram + (16 * r + y) * 320 + 16 * k;
                for (int x = 0; x < 16; ++x) {
                    // Intensities 5 from B and 3 from A give 5 * 16 | 3 = 83; an A above 15 would
                    // spill into B's bits.
                    row[x] =
                        static_cast<uint8_t>((glyphB[y * 16 + x] * 16 | glyphA[y * 16 + x]) & 255);
                }
            }
        }
    }
}

}  // namespace retrace
