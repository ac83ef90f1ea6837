#pragma once
// The plasma inside blobs: three light spots add up into soft blobs, shown as green
// rings where the field is moderate and filled with a grey plasma where it is high.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/wave_tables.h"
#include "runtime/late_drawing.h"
#include "support/lanes.h"
#include "support/offset_table.h"

namespace retrace {

struct Demo;
class DisplayServices;

void runPlasmaInBlobs(Demo& demo);

// One quarter of a light's field, index 160 j + k: min(255, 16384 \ round(d^1.3)), d the
// distance from (159, 99); 255 at the centre itself.
using BlobSpot = SpotQuarter;
void buildBlobSpot(BlobSpot& spot);

using TriangleWave = OffsetTable<int16_t, -156, 156>;
void buildTriangleWave(TriangleWave& wave);

// shadeProduct[64 a + b] = round(a b / 63).
using ShadeProduct = std::array<int16_t, 4096>;
void buildShadeProduct(ShadeProduct& shade);

struct SpotPath {
    int16_t periodX = 0, periodY = 0, ampX = 0, ampY = 0;
};

class PlasmaInBlobs {
  public:
    explicit PlasmaInBlobs(Demo& demo);

    // The palette (saved, then the DAC blacked out), the tables, the random paths.
    void setUp();
    // One frame: paths, timed events, fades, pixels. False when the effect ends.
    bool frame();
    void drawPixels();

    Demo& demo;
    OffsetTable<int16_t, 0, 518> rippleA, rippleB;
    OffsetTable<int16_t, -158, 475> rippleC;
    TriangleWave triangleWave;
    std::unique_ptr<ShadeProduct> shadeProduct;  // lives only while the effect runs
    BlobSpot blobSpot;
    OffsetTable<int16_t, -160, 479> spotColumnFold;
    OffsetTable<int16_t, -100, 300> spotRowFold;
    std::array<SpotPath, 3> lights{};
    std::array<int16_t, 3> lightX{}, lightY{};
    int16_t frameCount = 0, scrollPhase = 0;

    int16_t fadeInStep = 0, fadeInFirst = 128, fadeInLast = 191;
    int16_t fadeAwayStep = 0, fadeAwayFirst = 128, fadeAwayLast = 191;
    int16_t fadeAwayRed = 0, fadeAwayGreen = 0, fadeAwayBlue = 0;
    bool fadingAway = false;

  private:
    static constexpr int kUnfoldedWidth = 640;  // spotColumnFold's relative columns
    void unfoldSpot();
    std::vector<int16_t> unfoldedSpot_ = std::vector<int16_t>(100 * kUnfoldedWidth);
    // The frame's pixels, drawn late while nobody looks; declared last, so that a
    // drawing left is done while what it reads is still there.
    LateDrawing<int16_t, std::array<int16_t, 3>, std::array<int16_t, 3>> late_;
};

// The pixel loop's forms of triangleWave (for -156..156) and of shadeProduct (a, b in
// 0..63), eight lanes at once; a test holds them equal to the tables.
lanes::I16 triangleWaveLanes(lanes::I16 i);
lanes::I16 shadeProductLanes(lanes::I16 a, lanes::I16 b);

}  // namespace retrace
