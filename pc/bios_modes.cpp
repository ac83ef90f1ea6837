#include "pc/bios_modes.h"

#include <algorithm>

namespace retrace::bios {

namespace {

// The 64-colour table: bits rgbRGB, a capital bit adds 2Ah, a small bit 15h.
DacEntry ega64(unsigned i) {
    auto component = [i](unsigned high, unsigned low) {
        return static_cast<uint8_t>(((i >> high) & 1 ? 0x2A : 0) + ((i >> low) & 1 ? 0x15 : 0));
    };
    return {component(2, 5), component(1, 4), component(0, 3)};
}

// The 16 CGA colours: entry 6 is brown, not dark yellow.
DacEntry cga16(unsigned c) {
    uint8_t i = (c & 8) ? 0x15 : 0;
    DacEntry e{static_cast<uint8_t>(((c & 4) ? 0x2A : 0) + i),
               static_cast<uint8_t>(((c & 2) ? 0x2A : 0) + i),
               static_cast<uint8_t>(((c & 1) ? 0x2A : 0) + i)};
    if (c == 6) e.green = 0x15;
    return e;
}

// The default palette of the 256-colour mode: the 16 colours, 16 greys, then nine
// blocks of 24 hues walking the colour wheel, then 8 black entries.
DacPalette vgaDefaultPalette() {
    DacPalette p{};
    for (unsigned c = 0; c < 16; ++c) p[c] = cga16(c);
    constexpr std::array<uint8_t, 16> greys{0,  5,  8,  11, 14, 17, 20, 24,
                                            28, 32, 36, 40, 45, 50, 56, 63};
    for (unsigned k = 0; k < 16; ++k) p[16 + k] = {greys[k], greys[k], greys[k]};
    constexpr uint8_t levels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    // Each sixth of the wheel: which level each of red, green and blue takes, with
    // the rising and the falling one stepping through the block's five levels.
    enum Level : uint8_t { Rising, Falling, Low, High };
    constexpr Level sixths[6][3] = {
        {Rising, Low, High},   // blue to magenta: red rises
        {High, Low, Falling},  // magenta to red: blue falls
        {High, Rising, Low},   // red to yellow: green rises
        {Falling, High, Low},  // yellow to green: red falls
        {Low, High, Rising},   // green to cyan: blue rises
        {Low, Falling, High},  // cyan to blue: green falls
    };
    for (unsigned block = 0; block < 9; ++block) {
        const uint8_t* L = levels[block];
        for (unsigned h = 0; h < 24; ++h) {
            const unsigned k = h % 4;
            const uint8_t value[4] = {L[k], L[4 - k], L[0], L[4]};
            const Level* c = sixths[h / 4];
            p[32 + block * 24 + h] = {value[c[0]], value[c[1]], value[c[2]]};
        }
    }
    return p;
}

}  // namespace

void clearVideoMemory(VideoMode mode, std::vector<uint8_t>& vram) {
    if (mode == VideoMode::Text80x25) {
        for (std::size_t i = 0; i < 0x8000; i += 2) {
            vram[i] = 0x20;
            vram[i + 1] = 0x07;
        }
        std::fill(vram.begin() + 0x8000, vram.end(), 0);
    } else {
        std::fill(vram.begin(), vram.end(), 0);
    }
}

DacPalette defaultPalette(VideoMode mode) {
    DacPalette p{};
    switch (mode) {
        case VideoMode::Vga320x200x256:
            p = vgaDefaultPalette();
            break;
        case VideoMode::Text80x25:
        case VideoMode::Vga640x480x16:
            for (unsigned i = 0; i < 64; ++i) p[i] = ega64(i);
            break;
        case VideoMode::Cga320x200x4:
            // The CGA table: bits 0-2 the colour, bit 4 the intensity.
            for (unsigned i = 0; i < 64; ++i) p[i] = cga16((i & 7) | ((i & 0x10) ? 8 : 0));
            break;
    }
    return p;
}

AttributePalette attributePalette(VideoMode mode) {
    switch (mode) {
        case VideoMode::Vga320x200x256:
            return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        case VideoMode::Cga320x200x4:
            // BIOS mode 4 with palette 1 at high intensity.
            return {0x00, 0x13, 0x15, 0x17, 0x02, 0x04, 0x06, 0x07,
                    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
        default:
            // The text and 640x480 modes: the 16 colours sit at DAC entries 0-5, 20, 7
            // and 56-63 of the 64-colour table.
            return {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    }
}

}  // namespace retrace::bios
