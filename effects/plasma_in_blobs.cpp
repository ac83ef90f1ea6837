#include "effects/plasma_in_blobs.h"

#include <algorithm>
#include <cmath>

#include "display/dos.h"
#include "display/pacing.h"
#include "display/palette.h"
#include "display/real.h"
#include "effects/wave_tables.h"
#include "state/demo_state.h"

namespace retrace {

namespace {
constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kPlasmaFrom = 192;  // fields from here on show the plasma

int16_t randomBelow(Services& sv, long double base, long double span) {
    return toInt16(std::floor(base + span * static_cast<long double>(random(sv))));
}
}  // namespace

void buildBlobSpot(BlobSpot& spot) {
    buildSpotQuarter(spot, 1.3f);
}

void buildTriangleWave(TriangleWave& wave) {
    for (long i = 0; i <= TriangleWave::last; ++i) {
        wave[i] = static_cast<int16_t>(i % 128 < 64 ? i % 64 : 63 - i % 64);
    }
    for (long i = TriangleWave::first; i < 0; ++i) wave[i] = wave[-1 - i];
}

void buildShadeProduct(ShadeProduct& shade) {
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b)
            shade[64 * a + b] = toInt16(static_cast<long double>(a * b) / 63);
    }
}

PlasmaInBlobs::PlasmaInBlobs(Demo& d) : demo(d) {
    for (int s = 0; s < static_cast<int>(clamp_.size()); ++s)
        clamp_[s] = static_cast<uint8_t>(std::min(255, s));
}

void PlasmaInBlobs::setUp() {
    Services& sv = demo.sv;
    Pc& pc = sv.pc;
    pc.out(port::dacWriteIndex, 0);
    for (int e = 0; e < 256; ++e) {
        int r = 0, g = 0, b = 0;
        if (e >= 192) {
            r = g = b = e - 192;
        } else if (e >= 160) {
            g = 2 * (191 - e);
        } else if (e >= 128) {
            g = 2 * (e - 128);
        }
        for (int c : {r, g, b}) pc.out(port::dacData, static_cast<uint8_t>(c));
    }
    readPalette(sv);
    pc.out(port::dacWriteIndex, 0);
    for (int n = 0; n < 256 * 3; ++n) pc.out(port::dacData, 0);

    for (long i = 0; i <= 518; ++i) rippleA[i] = sineEntry(63, i, 45);
    for (long i = 0; i <= 518; ++i) rippleB[i] = sineEntry(127, i, 35);
    rippleC[-158] = 0;
    for (long i = -157; i <= 475; ++i) rippleC[i] = sineEntry(31, i, 25);
    buildTriangleWave(triangleWave);
    shadeProduct = std::make_unique<ShadeProduct>();
    buildShadeProduct(*shadeProduct);
    buildBlobSpot(blobSpot);
    for (long a = spotColumnFold.first; a <= spotColumnFold.last; ++a) {
        spotColumnFold[a] = static_cast<int16_t>(a < 0 || a > 319 ? 0 : a < 160 ? a : 319 - a);
    }
    for (long b = spotRowFold.first; b <= spotRowFold.last; ++b) {
        spotRowFold[b] = static_cast<int16_t>(b < 0 || b > 199 ? 0 : 160 * (b < 100 ? b : 199 - b));
    }

    for (SpotPath& light : lights) {
        light.periodX = randomBelow(sv, 45, 45);
        light.periodY = randomBelow(sv, 30, 30);
        light.ampX = randomBelow(sv, 80, 80);
        light.ampY = randomBelow(sv, 50, 50);
    }
    frameCount = scrollPhase = 0;
    fadeInStep = 0;
    fadeInFirst = 128;
    fadeInLast = 191;
    fadeAwayStep = 0;
    fadeAwayFirst = 128;
    fadeAwayLast = 191;
    fadeAwayRed = fadeAwayGreen = fadeAwayBlue = 0;
    fadingAway = false;
}

bool PlasmaInBlobs::frame() {
    Services& sv = demo.sv;
    Pc& pc = sv.pc;
    ++frameCount;
    scrollPhase = static_cast<int16_t>(scrollPhase + 2);
    if (scrollPhase > 156) scrollPhase = 0;
    const long double t = frameCount;
    for (int l = 0; l < 3; ++l) {
        lightX[l] = toInt16(std::sin(t / lights[l].periodX) * lights[l].ampX);
        lightY[l] = toInt16(std::sin(t / lights[l].periodY) * lights[l].ampY);
    }

    if (frameCount == 512) {
        fadeInFirst = 192;
        fadeInLast = 255;
        fadeInStep = 0;
    }
    if (frameCount == 1512) fadingAway = true;
    if (frameCount == 2500) {
        readPalette(sv);
        fadeAwayStep = 0;
        fadeAwayFirst = 0;
        fadeAwayLast = 255;
        fadeAwayRed = fadeAwayGreen = fadeAwayBlue = 63;
    }
    if (frameCount == 2800) return false;

    const PaletteTables& saved = sv.savedPalette;
    if (fadeInStep < 256) {
        ++fadeInStep;
        const long double step = fadeInStep;
        pc.out(port::dacWriteIndex, static_cast<uint8_t>(fadeInFirst));
        for (int e = fadeInFirst; e <= fadeInLast; ++e) {
            for (int16_t c : {saved.red[e], saved.green[e], saved.blue[e]}) {
                pc.out(port::dacData, static_cast<uint8_t>(toInt16(step * c / 256)));
            }
        }
    }
    if (fadingAway) {
        if (fadeAwayStep < 256) ++fadeAwayStep;
        const long double step = fadeAwayStep;
        pc.out(port::dacWriteIndex, static_cast<uint8_t>(fadeAwayFirst));
        for (int e = fadeAwayFirst; e <= fadeAwayLast; ++e) {
            const int16_t c[3] = {saved.red[e], saved.green[e], saved.blue[e]};
            const int16_t to[3] = {fadeAwayRed, fadeAwayGreen, fadeAwayBlue};
            for (int n = 0; n < 3; ++n) {
                pc.out(port::dacData,
                       static_cast<uint8_t>(toInt16(c[n] + step * (to[n] - c[n]) / 256)));
            }
        }
    }
    drawPixels();
    return true;
}

void PlasmaInBlobs::drawPixels() {
    uint8_t* vram = demo.sv.pc.videoMemory();
    const int16_t* spot = blobSpot.data();
    const int16_t* shade = shadeProduct->data();
    const int phase = scrollPhase;

    // Each light's column fold, shifted so that screen column x reads entry x - lightX.
    const int16_t* fold[3];
    for (int l = 0; l < 3; ++l) fold[l] = &spotColumnFold[-lightX[l]];
    for (int y = 0; y < kHeight; ++y) {
        const int16_t* rowSpot[3];
        for (int l = 0; l < 3; ++l) rowSpot[l] = spot + spotRowFold[y - lightY[l]];
        const int rowWave = rippleC[y];
        const int rowShift = rippleC[y - phase] + phase;
        uint8_t* row = vram + y * kWidth;
        for (int x = 0; x < kWidth; ++x) {
            const int field = clamp_[static_cast<std::size_t>(
                rowSpot[0][fold[0][x]] + rowSpot[1][fold[1][x]] + rowSpot[2][fold[2][x]])];
            if (field < kPlasmaFrom) {
                row[x] = static_cast<uint8_t>(field);
                continue;
            }
            const int p =
                rippleC[phase + x] + rippleA[y + x] + rippleC[rowShift + rippleB[x]] + rowWave;
            const int shadeLevel = triangleWave[p];
            row[x] =
                static_cast<uint8_t>(kPlasmaFrom + shade[64 * (field - kPlasmaFrom) + shadeLevel]);
        }
    }
}

void runPlasmaInBlobs(Demo& demo) {
    PlasmaInBlobs effect(demo);
    effect.setUp();
    while (effect.frame()) {
        if (frameEndAndCheckSkip(demo.sv)) return;
    }
}

}  // namespace retrace
