#include "effects/coloured_lights.h"

#include <algorithm>
#include <cmath>

#include "display/dos.h"
#include "display/pacing.h"
#include "display/palette.h"
#include "display/real.h"
#include "state/demo_state.h"

namespace retrace {

namespace {
constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kWeights[3] = {1, 6, 36};
}  // namespace

void buildSpotTable(SpotTable& spot) {
    buildSpotQuarter(spot, 2.2f);
}

ColouredLights::ColouredLights(Demo& d) : demo(d) {}

void ColouredLights::setUp() {
    Services& sv = demo.sv;
    Pc& pc = sv.pc;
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
    for (int l = 0; l < 3; ++l) {
        for (int n = 0; n < 16000; ++n) {
            weightedLevel_[l][n] =
                static_cast<uint8_t>(std::min<int>(5, spotTable[n]) * kWeights[l]);
        }
    }

    for (LightPath& light : lights) {
        light.periodX = randomBelow(sv, 15, 35);
        light.periodY = randomBelow(sv, 15, 35);
        light.ampX = randomBelow(sv, 80, 80);
        light.ampY = randomBelow(sv, 50, 50);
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
        lightX[l] = toInt16(sin(t / light.periodX) * ampX);
        lightY[l] = toInt16(sin(t / light.periodY) * ampY);
    }
    drawPixels();
    return true;
}

void ColouredLights::drawPixels() {
    uint8_t* vram = demo.sv.pc.videoMemory();
    // Each light's fold for this frame, shifted so that screen column x reads entry x.
    const int16_t* fold[3];
    for (int l = 0; l < 3; ++l) fold[l] = &mirrorColumn[-lightX[l]];
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* level[3];
        for (int l = 0; l < 3; ++l) level[l] = weightedLevel_[l].data() + mirrorRow[y - lightY[l]];
        uint8_t* row = vram + y * kWidth;
        for (int x = 0; x < kWidth; ++x) {
            row[x] = static_cast<uint8_t>(level[0][fold[0][x]] + level[1][fold[1][x]] +
                                          level[2][fold[2][x]]);
        }
    }
}

void runColouredLights(Demo& demo) {
    ColouredLights effect(demo);
    effect.setUp();
    while (effect.frame()) {
        if (frameEndAndCheckSkip(demo.sv)) return;
    }
}

}  // namespace retrace
