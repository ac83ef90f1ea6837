#include "effects/plasma_in_blobs.h"

#include <algorithm>
#include <cmath>

#include "effects/wave_tables.h"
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
constexpr int kPlasmaFrom = 192;  // fields from here on show the plasma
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
        for (int b = 0; b < 64; ++b) shade[64 * a + b] = toInt16(Real(a * b) / 63);
    }
}

PlasmaInBlobs::PlasmaInBlobs(Demo& d)
    : demo(d),
      late_(
          d.services.pc, [this] { drawPixels(); }, scrollPhase, lightX, lightY) {}

void PlasmaInBlobs::setUp() {
    DisplayServices& services = demo.services;
    Pc& pc = services.pc;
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
    readPalette(services);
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
    buildColumnFold(spotColumnFold);
    buildRowFold(spotRowFold);

    unfoldSpot();

    for (SpotPath& light : lights) {
        light.periodX = randomBelow(services, 45, 45);
        light.periodY = randomBelow(services, 30, 30);
        light.ampX = randomBelow(services, 80, 80);
        light.ampY = randomBelow(services, 50, 50);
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
    DisplayServices& services = demo.services;
    Pc& pc = services.pc;
    ++frameCount;
    scrollPhase = static_cast<int16_t>(scrollPhase + 2);
    if (scrollPhase > 156) scrollPhase = 0;
    const Real t = frameCount;
    for (int l = 0; l < 3; ++l) {
        lightX[l] = sineTimes(t / lights[l].periodX, lights[l].ampX);
        lightY[l] = sineTimes(t / lights[l].periodY, lights[l].ampY);
    }

    if (frameCount == 512) {
        fadeInFirst = 192;
        fadeInLast = 255;
        fadeInStep = 0;
    }
    if (frameCount == 1512) fadingAway = true;
    if (frameCount == 2500) {
        readPalette(services);
        fadeAwayStep = 0;
        fadeAwayFirst = 0;
        fadeAwayLast = 255;
        fadeAwayRed = fadeAwayGreen = fadeAwayBlue = 63;
    }
    if (frameCount == 2800) return false;

    const PaletteTables& saved = services.savedPalette;
    if (fadeInStep < 256) {
        ++fadeInStep;
        const Real step = fadeInStep;
        pc.out(port::dacWriteIndex, static_cast<uint8_t>(fadeInFirst));
        for (int e = fadeInFirst; e <= fadeInLast; ++e) {
            for (int16_t c : {saved.red[e], saved.green[e], saved.blue[e]}) {
                pc.out(port::dacData, static_cast<uint8_t>(toInt16(step * c / 256)));
            }
        }
    }
    if (fadingAway) {
        if (fadeAwayStep < 256) ++fadeAwayStep;
        const Real step = fadeAwayStep;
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
    late_.frame();
    return true;
}

lanes::I16 triangleWaveLanes(lanes::I16 i) {
    // triangleWave[i] = triangleWave[-1 - i] for i < 0, and -1 - i is ~i; then the low
    // six bits, turned round (63 - v is v ^ 63) in every odd half period.
    const lanes::I16 q = i ^ (i >> 15);
    return (q ^ -((q >> 6) & 1)) & 63;
}

lanes::I16 shadeProductLanes(lanes::I16 a, lanes::I16 b) {
    // round(a b / 63) for a, b in 0..63: a b / 63 is never a tie (63 is odd), so the
    // rounding is (a b + 31) \ 63; a b + 31 is at most 4000.
    return (a * b + 31) / 63;
}

void PlasmaInBlobs::unfoldSpot() {
    // unfoldedSpot_ row j, entry a + 160: blobSpot[160 j + spotColumnFold[a]] for the
    // relative columns a = -160..479 of spotColumnFold, so that a light's share of a
    // screen row is one straight run of it.
    for (int j = 0; j < 100; ++j) {
        for (long a = spotColumnFold.first; a <= spotColumnFold.last; ++a) {
            unfoldedSpot_[static_cast<std::size_t>(j * kUnfoldedWidth + a - spotColumnFold.first)] =
                blobSpot[160 * j + spotColumnFold[a]];
        }
    }
}

RETRACE_FRAME_PASS void PlasmaInBlobs::drawPixels() {
    using namespace lanes;
    uint8_t* vram = demo.services.pc.videoMemory();
    const int phase = scrollPhase;
    static_assert(kWidth % kU8 == 0);

    // A light's offset lies within +-159 and +-99, so its run of a row (relative
    // columns -159..478) and its row fold (relative rows -99..298) are in range by
    // construction; so are the ripple look-ups (rippleC from -158 to 475).
    const int16_t* rippleCAt = rippleC.origin();
    const int16_t* rippleAAt = rippleA.origin();
    const int16_t* rippleBAt = rippleB.origin();
    const I16 plasmaFrom = splat(kPlasmaFrom);
    const I16 white = splat(255);
    for (int y = 0; y < kHeight; ++y) {
        const int16_t* run[3];
        for (int l = 0; l < 3; ++l) {
            const int j = spotRowFold[y - lightY[l]] / 160;
            run[l] = unfoldedSpot_.data() + j * kUnfoldedWidth - lightX[l] - spotColumnFold.first;
        }
        const int rowShift = rippleC[y - phase] + phase;
        const I16 rowWave = splat(rippleC[y]);
        const int16_t* scroll = rippleCAt + phase;
        const int16_t* across = rippleAAt + y;
        uint8_t* row = vram + y * kWidth;
        for (int x = 0; x < kWidth; x += kU8) {
            // The field, min(255, the sum of the three lights), sixteen pixels at once.
            const I16 lo = min(load(run[0] + x) + load(run[1] + x) + load(run[2] + x), white);
            const I16 hi = min(
                load(run[0] + x + kI16) + load(run[1] + x + kI16) + load(run[2] + x + kI16), white);
            const I16 plasmaLo = lo >= plasmaFrom, plasmaHi = hi >= plasmaFrom;
            if (!anyLane(plasmaLo | plasmaHi)) {
                store(row + x, narrow(lo, hi));
                continue;
            }
            // The plasma where the field is 192 or more: its one look-up that is not a
            // run, rippleC[rowShift + rippleB[x]] (-158..314), taken lane by lane.
            alignas(16) int16_t inner[kU8];
            for (int n = 0; n < kU8; ++n) inner[n] = rippleCAt[rowShift + rippleBAt[x + n]];
            const I16 pLo = load(scroll + x) + load(across + x) + load(inner) + rowWave;
            const I16 pHi =
                load(scroll + x + kI16) + load(across + x + kI16) + load(inner + kI16) + rowWave;
            const I16 shadeLo =
                plasmaFrom + shadeProductLanes(lo - plasmaFrom, triangleWaveLanes(pLo));
            const I16 shadeHi =
                plasmaFrom + shadeProductLanes(hi - plasmaFrom, triangleWaveLanes(pHi));
            store(row + x, narrow(plasmaLo ? shadeLo : lo, plasmaHi ? shadeHi : hi));
        }
    }
}

void runPlasmaInBlobs(Demo& demo) {
    PlasmaInBlobs effect(demo);
    const Watching watched(demo.watch.plasma, effect);
    effect.setUp();
    while (effect.frame()) {
        if (frameEndAndCheckSkip(demo.services)) return;
    }
}

}  // namespace retrace
