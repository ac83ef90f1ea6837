#pragma once
// Pictures leaving the PC: 8-bit RGB images and PNG files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/picture.h"

namespace retrace::host {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, row-major
};

// The picture at dot resolution: each pixel of a 320-pixel mode becomes two dots, and
// each component is expanded from 6 to 8 bits.
RgbImage pictureToImage(const Picture& picture, bool withBorder = true);

// The picture at 4:3, 1280x960, scaled as the window and the video scale it (sharp
// bilinear, or nearest-neighbour), with or without the overscan border.
constexpr int kFourByThreeWidth = 1280;
constexpr int kFourByThreeHeight = 960;
RgbImage pictureToFourByThree(const Picture& picture, bool hideBorder, bool nearest);

// False, with a message in `error` (the file and the reason), when the file cannot be
// written; then nothing is left at `path` (see writeWholeFile).
bool writePng(const std::filesystem::path& path, const RgbImage& image, std::string& error);

}  // namespace retrace::host
