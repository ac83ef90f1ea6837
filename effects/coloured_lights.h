#pragma once
// The coloured lights: a red, a green and a blue spot on random sine paths, their
// brightness levels adding up in a 6x6x6 colour cube.
#include <array>
#include <cstdint>
#include <vector>

#include "effects/wave_tables.h"
#include "runtime/late_drawing.h"
#include "support/offset_table.h"

namespace retrace {

struct Demo;
class DisplayServices;

void runColouredLights(Demo& demo);

// One quarter of a spot, index 160 j + k: min(255, 16384 \ round(d^2.2)), d the distance
// from (159, 99); 255 at the centre itself.
using SpotTable = SpotQuarter;
void buildSpotTable(SpotTable& spot);

struct LightPath {
    int16_t periodX = 0, periodY = 0, ampX = 0, ampY = 0;
};

class ColouredLights {
  public:
    explicit ColouredLights(Demo& demo);

    // The colour cube in the DAC, the spot and its folds, the random paths.
    void setUp();
    // One frame: spread, paths, pixels. False when the effect ends before drawing.
    bool frame();
    void drawPixels();

    Demo& demo;
    SpotTable spotTable;
    OffsetTable<int16_t, -320, 639> mirrorColumn;
    OffsetTable<int16_t, -300, 500> mirrorRow;
    std::array<LightPath, 3> lights{};
    std::array<int16_t, 3> lightX{}, lightY{};
    float spreadX = 8.0f, spreadY = 8.0f;
    int16_t frameCount = 40;

  private:
    static constexpr int kUnfoldedWidth = 960;  // mirrorColumn's relative columns
    // The spot's brightness level min(5, value) along each unfolded row.
    std::vector<uint8_t> unfoldedLevel_ = std::vector<uint8_t>(100 * kUnfoldedWidth);
    // The frame's pixels, drawn late while nobody looks; declared last, so that a
    // drawing left is done while what it reads is still there.
    LateDrawing<std::array<int16_t, 3>, std::array<int16_t, 3>> late_;
};

}  // namespace retrace
