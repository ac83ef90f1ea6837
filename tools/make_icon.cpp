// The program's icon, cut from one of its own frames: a raw dump (the framebuffer
// and the 6-bit DAC, as --dump-raw writes it), a rectangle of it that shows square at
// the display's 4:3 (pixels of the 320x200 mode are 1.2 times as tall as wide), scaled
// bilinearly to a square PNG.
//   make_icon FRAME.raw X Y WIDTH HEIGHT SIZE OUT.png
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kRowBytes = 320, kRows = 200, kFramebuffer = kRowBytes * kRows;

int fail(const std::string& why) {
    std::fprintf(stderr, "make_icon: %s\n", why.c_str());
    return 1;
}

bool number(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8) return fail("usage: make_icon FRAME.raw X Y WIDTH HEIGHT SIZE OUT.png");
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> raw((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    if (raw.size() != kFramebuffer + 768) return fail(std::string(argv[1]) + ": not a raw dump");
    int x0 = 0, y0 = 0, w = 0, h = 0, size = 0;
    if (!number(argv[2], 0, kRowBytes - 1, x0) || !number(argv[3], 0, kRows - 1, y0) ||
        !number(argv[4], 1, kRowBytes - x0, w) || !number(argv[5], 1, kRows - y0, h) ||
        !number(argv[6], 16, 1024, size))
        return fail("the rectangle must lie within 320x200 and the size within 16..1024");

    // One colour channel of a pixel, 8 bits from the DAC's 6 as the host expands them.
    const auto channel = [&](int x, int y, int c) {
        const uint8_t v = raw[kFramebuffer + raw[y * kRowBytes + x] * 3 + c];
        return static_cast<double>((v << 2) | (v >> 4));
    };
    std::vector<uint8_t> rgb(static_cast<std::size_t>(size) * size * 3);
    for (int oy = 0; oy < size; ++oy) {
        const double sy = std::max(0.0, (oy + 0.5) * h / size - 0.5);
        const int iy = std::min(static_cast<int>(sy), h - 1), jy = std::min(iy + 1, h - 1);
        const double fy = sy - iy;
        for (int ox = 0; ox < size; ++ox) {
            const double sx = std::max(0.0, (ox + 0.5) * w / size - 0.5);
            const int ix = std::min(static_cast<int>(sx), w - 1), jx = std::min(ix + 1, w - 1);
            const double fx = sx - ix;
            for (int c = 0; c < 3; ++c) {
                const double top =
                    channel(x0 + ix, y0 + iy, c) * (1 - fx) + channel(x0 + jx, y0 + iy, c) * fx;
                const double bottom =
                    channel(x0 + ix, y0 + jy, c) * (1 - fx) + channel(x0 + jx, y0 + jy, c) * fx;
                rgb[(static_cast<std::size_t>(oy) * size + ox) * 3 + c] =
                    static_cast<uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
            }
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, argv[7], 0, rgb.data(), 0, nullptr))
        return fail(std::string(argv[7]) + ": " + image.message);
    return 0;
}
