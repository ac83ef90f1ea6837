#pragma once
// Scaling a scanned-out picture to a 4:3 rectangle of host pixels.
//
// Sharp bilinear: the picture is first blown up by a whole number on each axis to at
// least the target size (nearest, so every emulated pixel becomes a block of identical
// host pixels), then resampled linearly down to the target size. Only the host pixels
// on the seam between two blocks get a blend, at most one a seam, so pixels stay crisp
// and rows stay even at any size. The
// window does the same on a GPU; without one, and for the video and the contact
// sheet, this one does it.
#include <cstdint>
#include <vector>

#include "pc/picture.h"

namespace retrace::host {

// The part of a picture that is shown: all of it, or the visible area alone.
struct PictureRegion {
    int x = 0, y = 0, width = 0, height = 0;  // in pixels of the mode and scan lines
};
PictureRegion shownRegion(const Picture& picture, bool hideBorder);

// The largest 4:3 rectangle centred in an area of the given size.
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};
Rect fitFourByThree(int areaWidth, int areaHeight);

// The whole number by which a sharp-bilinear scale first blows up `source` host
// pixels on the way to `target`: the smallest that reaches it, at least 1.
int integerPrescale(int source, int target);

// 8-bit 0x00RRGGBB, the form pictures take once they leave the PC.
namespace detail {
struct Expand6 {
    uint8_t to8[64];
    constexpr Expand6() : to8() {
        for (int v = 0; v < 64; ++v) to8[v] = expand6to8(static_cast<uint8_t>(v));
    }
};
inline constexpr Expand6 kExpand6{};
}  // namespace detail
inline uint32_t toRgb8(Rgb6 c) {
    const auto& t = detail::kExpand6.to8;
    return static_cast<uint32_t>(t[red6(c) & 63]) << 16 |
           static_cast<uint32_t>(t[green6(c) & 63]) << 8 | t[blue6(c) & 63];
}

// toRgb8 of `n` pixels.
void expandToRgb8(const Rgb6* in, uint32_t* out, std::size_t n);

enum class ScaleFilter { SharpBilinear, Nearest };

class Scaler {
  public:
    Scaler(int targetWidth, int targetHeight, ScaleFilter filter)
        : targetWidth_(targetWidth), targetHeight_(targetHeight), filter_(filter) {}

    // Scales `region` of `picture` to targetWidth x targetHeight pixels of 0x00RRGGBB.
    void scale(const Picture& picture, const PictureRegion& region, std::vector<uint32_t>& out);
    // The same into rows of `pitch` pixels.
    void scale(const Picture& picture, const PictureRegion& region, uint32_t* out,
               std::size_t pitch);

    // Target rows, the first and past the last; empty when first == end.
    struct RowSpan {
        int first = 0, end = 0;
    };
    // Into a target that holds the scaling of an earlier picture of the same size: only
    // the rows that show a line flagged in `changedLines` (one flag a line of the
    // picture, not of the region) are drawn again. Returns the span of rows drawn.
    RowSpan scaleChanged(const Picture& picture, const PictureRegion& region, uint32_t* out,
                         std::size_t pitch, const std::vector<uint8_t>& changedLines);

    // The same scaling written plainly, pixel by pixel: what the fast one is tested
    // against.
    static void scaleReference(const Picture& picture, const PictureRegion& region, int targetWidth,
                               int targetHeight, ScaleFilter filter, std::vector<uint32_t>& out);

    // Whether the scaler uses the processor's 256-bit vectors where it has them (the
    // tests turn them off to check the narrower path too).
    static bool wideVectors;

    // Whether the rows go past the cache straight to memory: for a target that another
    // process reads (a window's shared surface), not for one read back at once.
    bool streamOutput = false;

    int targetWidth() const { return targetWidth_; }
    int targetHeight() const { return targetHeight_; }

  private:
    // For each target pixel of one axis: the source pixel it starts from and the
    // weight (0..256) of the next one, blended in only when the weight is not 0.
    struct Tap {
        int first = 0;
        uint32_t weight = 0;
    };
    static std::vector<Tap> taps(int source, int target, ScaleFilter filter);

    void prepare(const PictureRegion& region);
    RowSpan scaleRows(const Picture& picture, const PictureRegion& region, uint32_t* out,
                      std::size_t pitch, const uint8_t* changedLines);

    int targetWidth_, targetHeight_;
    ScaleFilter filter_;
    int tapsSourceWidth_ = 0, tapsSourceHeight_ = 0;
    std::vector<Tap> columns_, rows_;
    // The columns' taps apart, as the line loop reads them: each column's source
    // pixel, and its weight four times over (once for each byte of a pixel).
    std::vector<int> columnIndex_;
    std::vector<uint16_t> columnWeights_;
    // The same eight columns a group: each group's first source pixel, each column's
    // pixel counted from there, and the weights in the order the wide steps read them.
    std::vector<int> groupFirst_;
    std::vector<int32_t> groupOffsets_;
    std::vector<uint16_t> groupWeights_;
    // Two source lines scaled across, and which of them was scaled first. A slot holds
    // the lines first to last of the region, all known to be the same pixels.
    struct CachedLine {
        int first = -1, last = -1;
        std::vector<uint32_t> pixels;
        bool holds(int line) const { return first <= line && line <= last; }
    };
    CachedLine cache_[2];
    int older_ = 0;
    // The cache's slot of source line `source` of the region, scaled there if it is not
    // kept yet; `keep` is a slot that must stay as it is (-1: none).
    int lineFor(const Picture& picture, const PictureRegion& region, int source, int keep);
    // Whether the picture says which of its lines repeat the line above: then they are
    // taken as the same pixels and no other lines are compared.
    static bool knowsRepeats(const Picture& picture) {
        return picture.repeatsLineAbove.size() == static_cast<std::size_t>(picture.height);
    }
    std::vector<uint32_t> sourceLine_;
};

}  // namespace retrace::host
