// The program's icons, cut from one of its own frames: a raw dump (the framebuffer
// and the 6-bit DAC, as --dump-raw writes it), a rectangle of it, and every pixel
// whose palette index is below OPAQUE_FROM left transparent (the sphere mapping draws
// its ball in the upper half of the palette, the plasma behind it in the lower).
// Each size is the rectangle's area average, in premultiplied alpha, written as
// DIR/SIZExSIZE/apps/retrace.png (the layout of an icon theme).
//   make_icon FRAME.raw X Y WIDTH HEIGHT OPAQUE_FROM DIR SIZE...

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/capture/png.h"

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

// How much of the source span [a, b) the source cell i covers.
double overlap(double a, double b, int i) {
    return std::max(0.0, std::min(b, i + 1.0) - std::max(a, static_cast<double>(i)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 9)
        return fail("usage: make_icon FRAME.raw X Y WIDTH HEIGHT OPAQUE_FROM DIR SIZE...");
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> raw((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    if (raw.size() != kFramebuffer + 768) return fail(std::string(argv[1]) + ": not a raw dump");
    int x0 = 0, y0 = 0, w = 0, h = 0, opaqueFrom = 0;
    if (!number(argv[2], 0, kRowBytes - 1, x0) || !number(argv[3], 0, kRows - 1, y0) ||
        !number(argv[4], 1, kRowBytes - x0, w) || !number(argv[5], 1, kRows - y0, h) ||
        !number(argv[6], 0, 256, opaqueFrom))
        return fail("the rectangle must lie within 320x200, OPAQUE_FROM within 0..256");

    // A pixel's colour, 8 bits a channel from the DAC's 6 as the host expands them, and
    // whether it belongs to the icon.
    const auto index = [&](int x, int y) { return raw[(y0 + y) * kRowBytes + x0 + x]; };
    const auto channel = [&](int x, int y, int c) {
        const uint8_t v = raw[kFramebuffer + index(x, y) * 3 + c];
        return static_cast<double>((v << 2) | (v >> 4));
    };
    for (int a = 8; a < argc; ++a) {
        int size = 0;
        if (!number(argv[a], 16, 1024, size)) return fail("a size is within 16..1024");
        std::vector<uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
        for (int oy = 0; oy < size; ++oy) {
            const double ya = static_cast<double>(oy) * h / size, yb = (oy + 1.0) * h / size;
            for (int ox = 0; ox < size; ++ox) {
                const double xa = static_cast<double>(ox) * w / size, xb = (ox + 1.0) * w / size;
                double sum[4] = {0, 0, 0, 0}, area = 0;
                for (int y = static_cast<int>(ya); y < std::min(h, static_cast<int>(std::ceil(yb)));
                     ++y) {
                    for (int x = static_cast<int>(xa);
                         x < std::min(w, static_cast<int>(std::ceil(xb))); ++x) {
                        const double part = overlap(xa, xb, x) * overlap(ya, yb, y);
                        area += part;
                        if (index(x, y) < opaqueFrom) continue;
                        for (int c = 0; c < 3; ++c) sum[c] += part * channel(x, y, c);
                        sum[3] += part;
                    }
                }
                uint8_t* out = &rgba[(static_cast<std::size_t>(oy) * size + ox) * 4];
                for (int c = 0; c < 3; ++c)
                    out[c] = sum[3] > 0 ? static_cast<uint8_t>(std::lround(sum[c] / sum[3])) : 0;
                out[3] = static_cast<uint8_t>(std::lround(255 * sum[3] / area));
            }
        }
        const std::filesystem::path dir = std::filesystem::path(argv[7]) /
                                          (std::to_string(size) + "x" + std::to_string(size)) /
                                          "apps";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) return fail(dir.string() + ": " + ec.message());
        std::string error;
        if (!retrace::host::writePng(dir / "retrace.png", size, size,
                                     retrace::host::PngChannels::Rgba, rgba.data(), error))
            return fail(error);
    }
    return 0;
}
