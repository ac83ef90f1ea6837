#pragma once
// Pictures of 0x00RRGGBB pixels as 4:2:0 frames, BT.601 studio range: a luma sample a
// pixel, then the Cb and the Cr plane, each sample from the mean colour of a 2x2 block.
// A frame is converted a pair of rows at a time (the rows of one line of chroma
// samples), and a pair that did not change since the frame before is copied from the
// frame converted then.
#include <cstddef>
#include <cstdint>

namespace retrace::host {

// Where the planes of a frame of that size lie in its bytes.
struct YuvLayout {
    int width = 0, height = 0;

    int chromaWidth() const { return (width + 1) / 2; }
    int chromaHeight() const { return (height + 1) / 2; }
    std::size_t lumaBytes() const { return static_cast<std::size_t>(width) * height; }
    std::size_t chromaBytes() const {
        return static_cast<std::size_t>(chromaWidth()) * chromaHeight();
    }
    std::size_t frameBytes() const { return lumaBytes() + 2 * chromaBytes(); }
    // The rows of pixels of chroma line `cy`: two, or one at the foot of an odd height.
    int rowsOf(int cy) const { return 2 * cy + 1 < height ? 2 : 1; }
};

// Whether the rows of chroma line `cy` are the same in `pixels` and `previous`.
bool sameRowPair(const YuvLayout& layout, const uint32_t* pixels, const uint32_t* previous, int cy);
// The samples of chroma line `cy` copied from the frame `from` into the frame `to`.
void copyRowPair(const YuvLayout& layout, const uint8_t* from, uint8_t* to, int cy);
// The rows of chroma line `cy` of `pixels` converted into the frame `frame`.
void convertRowPair(const YuvLayout& layout, const uint32_t* pixels, uint8_t* frame, int cy);

}  // namespace retrace::host
