// The native sharp scaler run on one picture, for the page's tests: what the window
// would show of a frame at a given size, to compare with what the page draws there.
//
//   retrace_sharp_scale IN.ppm DOTS WIDTH HEIGHT OUT.ppm [nearest]
//
// IN is a frame at dot resolution (as --dump-png writes it, turned into a binary PPM),
// DOTS the dots a pixel of its mode takes (2 in the 320-pixel modes); OUT is the
// picture scaled to WIDTH x HEIGHT.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "host/scaler.h"
#include "pc/picture.h"

namespace {

bool readPpm(const char* path, int& width, int& height, std::vector<unsigned char>& rgb) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    if (!(in >> magic >> width >> height >> maxValue) || magic != "P6" || maxValue != 255 ||
        width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return false;
    in.get();
    rgb.resize(static_cast<std::size_t>(width) * height * 3);
    return static_cast<bool>(
        in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size())));
}

int number(const char* text, int low, int high) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return *end == '\0' && v >= low && v <= high ? static_cast<int>(v) : -1;
}

// The 6-bit component that expands to `v8` (each expanded value comes from one).
uint8_t to6(unsigned char v8) {
    return static_cast<uint8_t>((v8 * 63 + 127) / 255);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace retrace;
    const int dots = argc >= 6 ? number(argv[2], 1, 2) : -1;
    const int width = argc >= 6 ? number(argv[3], 1, 8192) : -1;
    const int height = argc >= 6 ? number(argv[4], 1, 8192) : -1;
    const bool nearest = argc == 7 && std::string(argv[6]) == "nearest";
    if (dots < 0 || width < 0 || height < 0 || (argc == 7 && !nearest) || argc > 7) {
        std::cerr << "usage: retrace_sharp_scale IN.ppm DOTS WIDTH HEIGHT OUT.ppm [nearest]\n";
        return 2;
    }
    int inWidth = 0, inHeight = 0;
    std::vector<unsigned char> rgb;
    if (!readPpm(argv[1], inWidth, inHeight, rgb) || inWidth % dots != 0) {
        std::cerr << "retrace_sharp_scale: " << argv[1] << " is not a binary PPM of "
                  << "whole pixels\n";
        return 1;
    }
    Picture picture;
    picture.width = inWidth / dots;
    picture.height = inHeight;
    picture.dotsPerPixel = dots;
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < inHeight; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * inWidth + x * dots) * 3];
            picture.pixels[static_cast<std::size_t>(y) * picture.width + x] =
                packRgb6(to6(p[0]), to6(p[1]), to6(p[2]));
        }
    }
    host::Scaler scaler(width, height,
                        nearest ? host::ScaleFilter::Nearest : host::ScaleFilter::SharpBilinear);
    std::vector<uint32_t> out;
    scaler.scale(picture, host::PictureRegion{0, 0, picture.width, picture.height}, out);
    std::ofstream file(argv[5], std::ios::binary);
    file << "P6\n" << width << " " << height << "\n255\n";
    for (const uint32_t p : out) {
        const char c[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8),
                           static_cast<char>(p)};
        file.write(c, 3);
    }
    if (!file.flush()) {
        std::cerr << "retrace_sharp_scale: cannot write " << argv[5] << "\n";
        return 1;
    }
    return 0;
}
