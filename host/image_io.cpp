/*
 * Converts an emulated picture to packed 8-bit RGB, either dot for dot or scaled to the fixed 4:3
 * size, and encodes such an image as a PNG. Both conversions fill an RgbImage with no padding
 * between rows, and the PNG writer relies on that when it steps from row to row. The output file
 * is touched only once the encoding has succeeded.
 */
#include "host/image_io.h"

#ifndef RETRACE_NO_PNG
#include <png.h>
#endif

#include <cstdio>
#include <vector>

#include "host/output_file.h"
#include "host/scaler.h"

namespace retrace::host {

RgbImage pictureToImage(const Picture& picture, bool withBorder) {
    const int x0 = withBorder ? 0 : picture.borderLeft;
    const int y0 = withBorder ? 0 : picture.borderTop;
    // The left border is taken off twice, so the right one must be as wide as the left. The height
    // without borders comes from the mode's timing instead.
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
            // Pixels are repeated across but not down: at 2 dots a pixel, a row of 320 pixels
            // becomes 640 dots, or 1920 bytes.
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
        // Red sits in bits 16 to 23, so the pixel 0x112233 is stored as the bytes 11, 22, 33
        // (hex).
        for (const int shift : {16, 8, 0}) image.rgb.push_back(static_cast<uint8_t>(p >> shift));
    }
    return image;
}

bool writePng(const std::filesystem::path& path, const RgbImage& image, std::string& error) {
#ifdef RETRACE_NO_PNG
    (void)image;
    error = "cannot write " + path.string() + ": this build writes no PNG files";
    return false;
#else
    // The whole file is made in memory first: a PNG is written in full or not at all.
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // libpng accepts null pointers here, so one path serves whichever of the two allocations
        // failed.
        png_destroy_write_struct(&png, &info);
        error = "cannot write '" + path.string() + "': out of memory";
        return false;
    }
    // libpng reports an error in the calls below by jumping back to this point. `png` and `info`
    // are set before it and not changed until they are destroyed, so the clean-up can still use
    // them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write '" + path.string() + "': the picture could not be encoded";
        return false;
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t size) {
            auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + size);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        // The row number is widened before the multiplication, so the byte offset of a large image
        // does not overflow an int.
        png_write_row(png, const_cast<png_bytep>(image.rgb.data() +
                                                 static_cast<std::size_t>(y) * image.width * 3));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::string why = writeWholeFile(path, bytes.data(), bytes.size()); !why.empty()) {
        error = "cannot write '" + path.string() + "': " + why;
        return false;
    }
    return true;
#endif
}

}  // namespace retrace::host
