/*
 * Converts a PC picture to 8-bit RGB, either dot for dot or scaled to 4:3, and hands such images
 * to the PNG writer. Both conversions leave tightly packed rows, three bytes a pixel, which the
 * writer is given as they are.
 */
#include "host/image_io.h"

#include <cstdio>
#include <vector>

#include "host/capture/png.h"
#include "host/scaler.h"

namespace retrace::host {

RgbImage pictureToImage(const Picture& picture, bool withBorder) {
    const int x0 = withBorder ? 0 : picture.borderLeft;
    const int y0 = withBorder ? 0 : picture.borderTop;
    // The left and right borders are taken as equal, while the height comes from the mode's
    // timing, so the bottom border need not match the top one.
    const int w = withBorder ? picture.width : picture.width - 2 * picture.borderLeft;
    const int h = withBorder ? picture.height : scanTiming(picture.mode).visibleLines;
    RgbImage img;
    img.width = w * picture.dotsPerPixel;
    img.height = h;
    img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
    uint8_t* out = img.rgb.data();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgb6 c = picture.at(x0 + x, y0 + y);
            // Repeats each pixel across its dots: 320 pixels at 2 dots each fill 640.
            for (int d = 0; d < picture.dotsPerPixel; ++d) {
                *out++ = expand6to8(red6(c));
                *out++ = expand6to8(green6(c));
                *out++ = expand6to8(blue6(c));
            }
        }
    }
    return img;
}

RgbImage pictureToFourByThree(const Picture& picture, bool hideBorder, bool nearest) {
    Scaler scaler(kFourByThreeWidth, kFourByThreeHeight,
                  nearest ? ScaleFilter::Nearest : ScaleFilter::SharpBilinear);
    std::vector<uint32_t> pixels;
    scaler.scale(picture, shownRegion(picture, hideBorder), pixels);
    RgbImage image;
    image.width = kFourByThreeWidth;
    image.height = kFourByThreeHeight;
    image.rgb.reserve(pixels.size() * 3);
    for (const uint32_t p : pixels) {
        // Red is in bits 16 to 23: 0xFF8040 becomes FF, 80, 40.
        for (const int shift : {16, 8, 0}) image.rgb.push_back(static_cast<uint8_t>(p >> shift));
    }
    return image;
}

bool writePng(const std::filesystem::path& path, const RgbImage& image, std::string& error) {
    return writePng(path, image.width, image.height, PngChannels::Rgb, image.rgb.data(), error);
}

}  // namespace retrace::host
