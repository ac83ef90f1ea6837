#pragma once
// The one PNG writer: the program's screenshots and dumps, and the tools' pictures.
#include <cstdint>
#include <filesystem>
#include <string>

namespace retrace::host {

enum class PngChannels { Rgb = 3, Rgba = 4 };

// `pixels`: `height` rows of `width` pixels, 8 bits a channel. The file is made in
// memory and written in full or not at all. False, with a message in `error` (the
// file and the reason), when it cannot be written; then nothing is left at `path`.
bool writePng(const std::filesystem::path& path, int width, int height, PngChannels channels,
              const uint8_t* pixels, std::string& error);

}  // namespace retrace::host
