#pragma once
// One frame as the beam scanned it out: every line of the border and of the visible
// area, each pixel the DAC colour (6-bit red, green, blue) it showed at that moment.
#include <cstdint>
#include <vector>

#include "pc/scan_timing.h"

namespace retrace {

// A DAC colour packed as 0x00RRGGBB with each component 0..63.
using Rgb6 = uint32_t;
constexpr Rgb6 packRgb6(uint8_t r, uint8_t g, uint8_t b) {
    return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
}
constexpr uint8_t red6(Rgb6 c) {
    return static_cast<uint8_t>(c >> 16);
}
constexpr uint8_t green6(Rgb6 c) {
    return static_cast<uint8_t>(c >> 8);
}
constexpr uint8_t blue6(Rgb6 c) {
    return static_cast<uint8_t>(c);
}

// The one expansion of a 6-bit DAC component to 8 bits, used wherever a picture
// leaves the emulated PC: v * 255 / 63, rounded to nearest.
constexpr uint8_t expand6to8(uint8_t v6) {
    return static_cast<uint8_t>((static_cast<unsigned>(v6 & 63) * 255u + 31u) / 63u);
}

struct Picture {
    VideoMode mode = VideoMode::Vga320x200x256;
    int width = 0;         // pixels of the mode, border included
    int height = 0;        // scan lines, border included
    int dotsPerPixel = 1;  // 2 in the 320-pixel modes: a pixel is two dots wide
    int borderLeft = 0;    // pixels of border left of the visible area
    int borderTop = 0;     // lines of border above line 0
    uint64_t frameNumber = 0;
    // Goes up whenever a picture differs from the one composed before it: a host that
    // keeps the last picture it showed needs neither to compare nor to copy an equal one.
    uint64_t version = 0;
    std::vector<Rgb6> pixels;  // row-major, width * height
    // For each line, the version of the picture in which it last changed: a host that
    // keeps the picture of version V needs to copy and redraw only the lines above V.
    std::vector<uint64_t> lineVersions;
    // For each line, 1 when the line is known to show exactly the pixels of the line
    // above it (the second scan of a row of the 200-line modes, taken from the line
    // above; a line of border under another), 0 when that is not known (the two may
    // still happen to be equal): a host may draw such a line as a copy of the one above.
    std::vector<uint8_t> repeatsLineAbove;

    Rgb6 at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // The pixel at visible coordinates (line 0, dot-pixel 0 of the visible area).
    Rgb6 visibleAt(int x, int line) const { return at(x + borderLeft, line + borderTop); }
};

}  // namespace retrace
