#include "effects/coloured_lights.h"

#include <algorithm>
#include <cmath>

#include "runtime/dos.h"
#include "runtime/pacing.h"
#include "runtime/palette.h"
#include "runtime/real.h"
#include "runtime/real_quick.h"
#include "state/demo_state.h"
#include "support/frame_pass.h"
#include "support/lanes.h"

namespace retrace {

namespace {
constexpr int kWidth = 320;
constexpr int kHeight = 200;
}  // namespace

void buildSpotTable(SpotTable& spot) {
    buildSpotQuarter(spot, 2.2f);
}

ColouredLights::ColouredLights(Demo& d)
    : demo(d),
      late_(
          d.services.pc, [this] { drawPixels(); }, lightX, lightY) {}

void ColouredLights::setUp() {
    DisplayServices& services = demo.services;
    Pc& pc = services.pc;
    pc.out(port::dacWriteIndex, 0);
    for (int n = 0; n < 128 * 3; ++n) pc.out(port::dacData, 0);
    pc.out(port::dacWriteIndex, 0);
    const Real step = 12.6f;
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                for (int level : {r, g, b})
                    pc.out(port::dacData, static_cast<uint8_t>(toInt16(step * level)));
            }
        }
    }

    buildSpotTable(spotTable);
    buildColumnFold(mirrorColumn);
    buildRowFold(mirrorRow);
    // unfoldedLevel_ row j, entry a + 320: the level min(5, spotTable[160 j +
    // mirrorColumn[a]]) for the relative columns a = -320..639 of mirrorColumn, so that
    // a light's share of a screen row is one straight run of it.
    for (int j = 0; j < 100; ++j) {
        for (long a = mirrorColumn.first; a <= mirrorColumn.last; ++a) {
            unfoldedLevel_[static_cast<std::size_t>(j * kUnfoldedWidth + a - mirrorColumn.first)] =
                static_cast<uint8_t>(std::min<int>(5, spotTable[160 * j + mirrorColumn[a]]));
        }
    }

    for (LightPath& light : lights) {
        light.periodX = randomBelow(services, 15, 35);
        light.periodY = randomBelow(services, 15, 35);
        light.ampX = randomBelow(services, 80, 80);
        light.ampY = randomBelow(services, 50, 50);
    }
    spreadX = spreadY = 8.0f;
    frameCount = 40;
}

bool ColouredLights::frame() {
    ++frameCount;
    if (spreadX > 1.0f && frameCount < 1024) spreadX += -0.025f;
    if (spreadY > 1.0f && frameCount < 1024) spreadY += -0.025f;
    if (frameCount > 1024) {
        spreadX += 0.01f;
        spreadY += 0.01f;
    }
    if (frameCount == 1220) return false;
    const Real t = frameCount;
    for (int l = 0; l < 3; ++l) {
        const LightPath& light = lights[l];
        const int16_t ampX = std::min<int16_t>(320, toInt16(light.ampX * Real(spreadX)));
        const int16_t ampY = std::min<int16_t>(300, toInt16(light.ampY * Real(spreadY)));
        lightX[l] = sineTimes(t / light.periodX, ampX);
        lightY[l] = sineTimes(t / light.periodY, ampY);
    }
    late_.frame();
    return true;
}

RETRACE_FRAME_PASS void ColouredLights::drawPixels() {
    using namespace lanes;
    uint8_t* vram = demo.services.pc.videoMemory();
    // A light's offset lies within +-320 and +-300, so its run of a row (relative
    // columns -320..639) and its row fold (relative rows -300..499) are in range by
    // construction. The cube cell 36 r + 6 g + b is summed in bytes, the weights as
    // additions: every cell is at most 215.
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* run[3];
        for (int l = 0; l < 3; ++l) {
            const int j = mirrorRow[y - lightY[l]] / 160;
            run[l] = unfoldedLevel_.data() + j * kUnfoldedWidth - lightX[l] - mirrorColumn.first;
        }
        uint8_t* row = vram + y * kWidth;
        for (int x = 0; x < kWidth; x += kU8) {
            const U8 blue = load(run[0] + x), green = load(run[1] + x), red = load(run[2] + x);
            const U8 green2 = green + green, red4 = red + red + red + red;
            const U8 red32 = (red4 + red4) + (red4 + red4) + (red4 + red4) + (red4 + red4);
            store(row + x, blue + green2 + green2 + green2 + red32 + red4);
        }
    }
}

void runColouredLights(Demo& demo) {
    ColouredLights effect(demo);
    const Watching watched(demo.watch.lights, effect);
    effect.setUp();
    while (effect.frame()) {
        if (frameEndAndCheckSkip(demo.services)) return;
    }
}

}  // namespace retrace
