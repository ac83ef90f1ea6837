#include "host/capture/yuv.h"

#include <algorithm>
#include <cstring>

#include "support/lanes.h"

namespace retrace::host {

namespace {

inline uint8_t lumaOf(uint32_t p) {
    const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
    return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

// The same conversion, sixteen pixels of two rows at a time, in the vector extensions
// of support/lanes.h; the figures are those of lumaOf and of chromaOf.
using lanes::U16;

// Eight pixels of 0x00RRGGBB as red, green and blue lanes.
inline void channels(const uint32_t* p, U16& red, U16& green, U16& blue) {
    U16 lo, hi;
    std::memcpy(&lo, p, sizeof lo);
    std::memcpy(&hi, p + 4, sizeof hi);
    const U16 blueGreen = __builtin_shufflevector(lo, hi, 0, 2, 4, 6, 8, 10, 12, 14);
    red = __builtin_shufflevector(lo, hi, 1, 3, 5, 7, 9, 11, 13, 15) & 255;
    green = blueGreen >> 8;
    blue = blueGreen & 255;
}
inline U16 lumaLanes(U16 red, U16 green, U16 blue) {
    return ((66 * red + 129 * green + 25 * blue + 128) >> 8) + 16;  // at most 56228: 16 bits
}
inline lanes::U8 bytes(U16 lo, U16 hi) {
    return lanes::narrow(reinterpret_cast<lanes::I16>(lo), reinterpret_cast<lanes::I16>(hi));
}

void convertRowPairInLanes(const uint32_t* top, const uint32_t* bottom, std::size_t width,
                           uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr) {
    for (std::size_t x = 0; x < width; x += 16) {
        U16 r[4], g[4], b[4];  // top 0..7, top 8..15, bottom 0..7, bottom 8..15
        channels(top + x, r[0], g[0], b[0]);
        channels(top + x + 8, r[1], g[1], b[1]);
        channels(bottom + x, r[2], g[2], b[2]);
        channels(bottom + x + 8, r[3], g[3], b[3]);
        lanes::store(lumaTop + x, bytes(lumaLanes(r[0], g[0], b[0]), lumaLanes(r[1], g[1], b[1])));
        lanes::store(lumaBottom + x,
                     bytes(lumaLanes(r[2], g[2], b[2]), lumaLanes(r[3], g[3], b[3])));
        // The rounded mean of each 2x2 block: columns added down, then in pairs across.
        const auto mean = [](const U16* c) {
            const U16 lo = c[0] + c[2], hi = c[1] + c[3];
            const U16 sum = __builtin_shufflevector(lo, hi, 0, 2, 4, 6, 8, 10, 12, 14) +
                            __builtin_shufflevector(lo, hi, 1, 3, 5, 7, 9, 11, 13, 15);
            return reinterpret_cast<lanes::I16>((sum + 2) >> 2);
        };
        const lanes::I16 red = mean(r), green = mean(g), blue = mean(b);
        const lanes::I16 u = ((-38 * red - 74 * green + 112 * blue + 128) >> 8) + 128;
        const lanes::I16 v = ((112 * red - 94 * green - 18 * blue + 128) >> 8) + 128;
        const lanes::U8 uv = lanes::narrow(u, v);  // eight of each
        std::memcpy(cb + x / 2, &uv, 8);
        std::memcpy(cr + x / 2, reinterpret_cast<const uint8_t*>(&uv) + 8, 8);
    }
}

// The rounded mean colour of four pixels as its Cb and Cr.
inline void chromaOf(const uint32_t (&q)[4], uint8_t& cb, uint8_t& cr) {
    int r = 2, g = 2, b = 2;  // rounds the mean of four
    for (uint32_t p : q) {
        r += p >> 16 & 255;
        g += p >> 8 & 255;
        b += p & 255;
    }
    r >>= 2;
    g >>= 2;
    b >>= 2;
    cb = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
    cr = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

// One pixel at a time: for rows whose width the lanes do not divide, and the last row
// of an odd height.
void convertRowsOneByOne(const YuvLayout& layout, const uint32_t* top, int rows, uint8_t* luma,
                         uint8_t* cb, uint8_t* cr) {
    const auto width = static_cast<std::size_t>(layout.width);
    for (int r = 0; r < rows; ++r) {
        const uint32_t* in = top + r * width;
        uint8_t* out = luma + r * width;
        for (std::size_t x = 0; x < width; ++x) out[x] = lumaOf(in[x]);
    }
    // Each chroma sample from the mean colour of its 2x2 block (clipped at odd edges).
    const uint32_t* bottom = rows == 2 ? top + width : top;
    for (int cx = 0; cx < layout.chromaWidth(); ++cx) {
        const int x0 = 2 * cx, x1 = std::min(x0 + 1, layout.width - 1);
        chromaOf({top[x0], top[x1], bottom[x0], bottom[x1]}, cb[cx], cr[cx]);
    }
}

}  // namespace

bool sameRowPair(const YuvLayout& layout, const uint32_t* pixels, const uint32_t* previous,
                 int cy) {
    const std::size_t at = static_cast<std::size_t>(2 * cy) * layout.width;
    const std::size_t count = static_cast<std::size_t>(layout.rowsOf(cy)) * layout.width;
    return std::equal(pixels + at, pixels + at + count, previous + at);
}

void copyRowPair(const YuvLayout& layout, const uint8_t* from, uint8_t* to, int cy) {
    const std::size_t lumaAt = static_cast<std::size_t>(2 * cy) * layout.width;
    const std::size_t chromaAt =
        layout.lumaBytes() + static_cast<std::size_t>(cy) * layout.chromaWidth();
    const auto chromaWidth = static_cast<std::size_t>(layout.chromaWidth());
    std::memcpy(to + lumaAt, from + lumaAt,
                static_cast<std::size_t>(layout.rowsOf(cy)) * layout.width);
    std::memcpy(to + chromaAt, from + chromaAt, chromaWidth);
    std::memcpy(to + chromaAt + layout.chromaBytes(), from + chromaAt + layout.chromaBytes(),
                chromaWidth);
}

void convertRowPair(const YuvLayout& layout, const uint32_t* pixels, uint8_t* frame, int cy) {
    const auto width = static_cast<std::size_t>(layout.width);
    const int rows = layout.rowsOf(cy);
    const uint32_t* top = pixels + static_cast<std::size_t>(2 * cy) * width;
    uint8_t* luma = frame + static_cast<std::size_t>(2 * cy) * width;
    uint8_t* cb = frame + layout.lumaBytes() + static_cast<std::size_t>(cy) * layout.chromaWidth();
    uint8_t* cr = cb + layout.chromaBytes();
    if (rows == 2 && width % 16 == 0) {
        convertRowPairInLanes(top, top + width, width, luma, luma + width, cb, cr);
    } else {
        convertRowsOneByOne(layout, top, rows, luma, cb, cr);
    }
}

}  // namespace retrace::host
