#pragma once
// The circle blobs: seven soft blobs whose summed field lights only in a band of
// high sums, so each blob and each merger shows as a glowing ring whose colour glides
// between random colours.
#include <array>
#include <cstdint>
#include <vector>

#include "runtime/late_drawing.h"
#include "support/offset_table.h"

namespace retrace {

struct Demo;
class DisplayServices;

void runCircleBlobs(Demo& demo);

// One quarter of a blob's field, index 160 j + k: min(255, 16384 \ round(d^1.5)), d the
// distance from (160, 100), just beyond the table's corner.
using BlobField = OffsetTable<int16_t, 0, 15999>;
void buildBlobField(BlobField& field);

struct BlobPath {
    int16_t periodX = 0, periodY = 0, ampX = 0, ampY = 0;
};

struct RingColour {
    int16_t red = 0, green = 0, blue = 0;
};

class CircleBlobs {
  public:
    static constexpr int kBlobs = 7;
    explicit CircleBlobs(Demo& demo);

    // Black for 0..127, the field, the folds (in the wave tables), the random paths.
    void setUp();
    // One frame: colour sequence, ring palette, paths, pixels. False when it ends.
    bool frame();
    // The ring colour of this frame's segment step; 0 shows as 1.
    RingColour ringColour() const;
    void writeRingPalette(RingColour colour);
    void drawPixels();

    Demo& demo;
    BlobField blobField;
    std::array<BlobPath, kBlobs> blobs{};
    std::array<int16_t, kBlobs> blobX{}, blobY{};
    RingColour colourFrom{1, 1, 1}, colourTo{0, 2, 4};
    int16_t segmentLength = 32, segmentStep = 0;
    bool finalFade = false;
    int16_t frameCount = 0;

  private:
    static constexpr int kFirstColumn = 24, kLastColumn = 295;  // the columns drawn
    static constexpr int kMinRelativeColumn = -103, kMaxRelativeColumn = 422;
    static constexpr int kUnfoldedWidth = kMaxRelativeColumn - kMinRelativeColumn + 1;
    void unfoldField();
    std::vector<int16_t> unfoldedField_ = std::vector<int16_t>(100 * kUnfoldedWidth);
    // The frame's pixels, drawn late while nobody looks; declared last, so that a
    // drawing left is done while what it reads is still there.
    LateDrawing<std::array<int16_t, kBlobs>, std::array<int16_t, kBlobs>> late_;
};

}  // namespace retrace
