#include "host/image_io.h"

#ifndef RETRACE_NO_PNG
#include <png.h>
#endif

#include <cstdio>
#include <memory>

namespace retrace::host {

RgbImage pictureToImage(const Picture& picture, bool withBorder) {
    const int x0 = withBorder ? 0 : picture.borderLeft;
    const int y0 = withBorder ? 0 : picture.borderTop;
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
            for (int d = 0; d < picture.dotsPerPixel; ++d) {
                *out++ = expand6to8(red6(c));
                *out++ = expand6to8(green6(c));
                *out++ = expand6to8(blue6(c));
            }
        }
    }
    return img;
}

bool writePng(const std::filesystem::path& path, const RgbImage& image, std::string& error) {
#ifdef RETRACE_NO_PNG
    (void)image;
    error = "cannot write " + path.string() + ": this build writes no PNG files";
    return false;
#else
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path.string();
        return false;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(f, std::fclose);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        error = "out of memory writing " + path.string();
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write " + path.string();
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, const_cast<png_bytep>(image.rgb.data() +
                                                 static_cast<std::size_t>(y) * image.width * 3));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
#endif
}

}  // namespace retrace::host
