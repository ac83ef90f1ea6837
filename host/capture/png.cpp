/*
 * Encodes 8-bit RGB or RGBA pixels through libpng into a byte vector, then hands the finished
 * bytes to writeWholeFile. Failure at either stage returns false with a message naming the path.
 * With RETRACE_NO_PNG defined, libpng is not needed and every call fails.
 */
#include "host/capture/png.h"

#ifndef RETRACE_NO_PNG
#include <png.h>
#endif

#include <vector>

#include "host/output_file.h"

namespace retrace::host {

bool writePng(const std::filesystem::path& path, int width, int height, PngChannels channels,
              const uint8_t* pixels, std::string& error) {
#ifdef RETRACE_NO_PNG
    (void)width, (void)height, (void)channels, (void)pixels;
    error = "cannot write " + path.string() + ": this build writes no PNG files";
    return false;
#else
    // The whole file is made in memory first: a PNG is written in full or not at all.
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // One of the two may exist here: when only info is null, this still frees png.
        png_destroy_write_struct(&png, &info);
        error = "cannot write '" + path.string() + "': out of memory";
        return false;
    }
    // With no error handler given above, libpng reports an error by jumping back here, so this
    // must precede the encoding calls below.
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
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == PngChannels::Rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The enum's value is the bytes per pixel, and rows are packed without padding: 640 Rgb pixels
    // take 1920 bytes.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<int>(channels);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, const_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * rowBytes));
    }
    // Writes the closing chunk, so bytes holds a complete PNG only after this.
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
