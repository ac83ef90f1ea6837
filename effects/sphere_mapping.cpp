#include "effects/sphere_mapping.h"

#include <algorithm>
#include <cstring>

#include "runtime/dos.h"
#include "runtime/files.h"
#include "runtime/pacing.h"
#include "runtime/palette.h"
#include "runtime/real.h"
#include "state/demo_state.h"
#include "support/frame_pass.h"
#include "support/lanes.h"

namespace retrace {

namespace {
constexpr int kBoxSize = 128;
constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kLensFile = 1;
// The phases run 0..100 and 0..395; the inner wave's table by their sum and a row, and
// by phaseB and a column.
constexpr int kPhaseALast = 100, kPhaseBLast = 395;
constexpr int kInnerRows = kPhaseBLast + kPhaseALast + kHeight;
constexpr int kInnerColumns = kPhaseBLast + kWidth;
}  // namespace

void setSpherePalette(DisplayServices& services) {
    setGradient(services, 0, 31, 0, 0, 0, 63, 0, 0);
    setGradient(services, 32, 63, 63, 0, 0, 63, 0, 63);
    setGradient(services, 64, 95, 63, 0, 63, 0, 63, 63);
    setGradient(services, 96, 127, 0, 63, 63, 0, 0, 0);
    setGradient(services, 128, 159, 0, 0, 31, 31, 0, 31);
    setGradient(services, 160, 191, 31, 0, 31, 31, 0, 63);
    setGradient(services, 192, 223, 31, 0, 63, 0, 47, 63);
    setGradient(services, 224, 254, 0, 47, 63, 0, 0, 31);
}

void loadSphereMap(DisplayServices& services, SphereMap& map) {
    openFile(services, "sphrprec.dat", kLensFile);
    for (int16_t& entry : map) {
        const int32_t column = readByte(services, kLensFile);
        const int32_t row = readByte(services, kLensFile);
        entry = wrap16(row * kBoxSize + column);
    }
    map[kSphereCentreEntry] = wrap16(map[kSphereCentreEntry] + 1);
    closeFile(services, kLensFile);
}

SphereMapping::SphereMapping(Demo& d)
    : demo(d),
      late_(
          d.services.pc, [this] { drawPixels(); }, phaseA, phaseB, left, top) {}

void SphereMapping::prepareTables() {
    loadSphereMap(demo.services, sphereMap);
    fillPlasmaWaves(demo.waves());
    buildFoldTable(foldTable);
    buildInnerPlasma();
    resetMotion();
}

void SphereMapping::buildInnerPlasma() {
    // Entry (k, p) is read by a row y and a column x with k = pb + pa + y and p = pb + x,
    // so p - k = x - y - pa lies in -299..319; the rest of a row is never read. The
    // inner index lies in -106..106, as in plasmaRun.
    const int16_t* waveA = demo.waves().waveA.origin();
    const int16_t* waveB = demo.waves().waveB.origin();
    innerPlasma_.assign(static_cast<std::size_t>(kInnerRows) * kInnerColumns, 0);
    for (int k = 0; k < kInnerRows; ++k) {
        uint8_t* row = innerPlasma_.data() + static_cast<std::size_t>(k) * kInnerColumns;
        const int first = std::max(0, k - (kHeight - 1) - kPhaseALast);
        const int last = std::min(kInnerColumns - 1, k + kWidth - 1);
        for (int p = first; p <= last; ++p)
            row[p] = static_cast<uint8_t>(waveA[waveB[p] - waveA[p - k]]);
    }
    for (int i = 0; i < kWidth + kHeight - 1; ++i)
        waveABytes_[static_cast<std::size_t>(i)] = static_cast<uint8_t>(waveA[i]);
}

void SphereMapping::resetMotion() {
    frameCount = phaseA = phaseB = 0;
    ballX = 91.0f;
    ballVX = 1.0f;
    ballY = -96.0f;
    ballVY = 0.0f;
    gravity = 0.0f;
    floorY = 134;
    fadeInStep = fadeOutStep = 0;
    fadingOut = false;
}

bool SphereMapping::frame() {
    DisplayServices& services = demo.services;
    Pc& pc = services.pc;
    ++frameCount;
    if (++phaseA == 101) phaseA = 0;
    if (++phaseB == 396) phaseB = 0;

    if (frameCount == 256) gravity = 0.02f;
    if (frameCount == 1024) floorY = 654;
    if (frameCount == 1280) fadingOut = true;

    const PaletteTables& saved = services.savedPalette;
    if (fadeInStep < 256) {
        ++fadeInStep;
        const Real t = fadeInStep;
        pc.out(port::dacWriteIndex, 0);
        for (int e = 0; e < 256; ++e) {
            for (int16_t c : {saved.red[e], saved.green[e], saved.blue[e]}) {
                pc.out(port::dacData, static_cast<uint8_t>(toInt16(63 + t * (c - 63) / 256)));
            }
        }
    }
    if (fadingOut) {
        if (fadeOutStep >= 256) return false;
        ++fadeOutStep;
        const Real t = fadeOutStep;
        pc.out(port::dacWriteIndex, 0);
        for (int e = 0; e < 256; ++e) {
            for (int16_t c : {saved.red[e], saved.green[e], saved.blue[e]}) {
                pc.out(port::dacData, static_cast<uint8_t>(toInt16(c - t * c / 256)));
            }
        }
    }

    ballX += ballVX;
    if (ballX > 254.0f || ballX < 65.0f) ballVX = -ballVX;
    ballVY += gravity;
    ballY += ballVY;
    if (ballY > floorY) {
        ballY -= ballVY;
        ballVY = -ballVY * 0.8f;
    }
    left = static_cast<int16_t>(toInt16(ballX) - 63);
    top = static_cast<int16_t>(toInt16(ballY) - 63);

    late_.frame();
    return true;
}

namespace {

// The plasma value folded onto the 128-colour cycle, for the sources (sx, sy) with sx =
// x0 .. x0 + n - 1 in one row sy, n a multiple of 16:
//   fold(waveB[pb + sy] + waveA[sx + sy] + waveA[waveB[pb + sx] - waveA[sx - sy - pa]] +
//   waveA[sx]).
// The inner look-up is the only one whose index is not a straight run; it lies in
// -106..106 (waveB is within 75, waveA within 31) whatever the row, so it needs no check.
// The fold is ((v + 512) mod 256) \ 2, that is the low eight bits of v halved.
void plasmaRun(const WaveTables& waves, int pa, int pb, int sy, int x0, int n, uint8_t* out) {
    using namespace lanes;
    const int16_t* waveA = waves.waveA.origin();
    const int16_t* columnB = waves.waveB.run(pb + x0, n);
    const int16_t* diagonal = waves.waveA.run(x0 - sy - pa, n);
    alignas(16) int16_t inner[kWidth];
    for (int i = 0; i < n; ++i) inner[i] = waveA[columnB[i] - diagonal[i]];

    const int16_t* across = waves.waveA.run(x0 + sy, n);
    const int16_t* column = waves.waveA.run(x0, n);
    const I16 rowTerm = splat(waves.waveB[pb + sy]);
    const I16 lowByte = splat(255);
    for (int i = 0; i < n; i += kU8) {
        const I16 lo = rowTerm + load(across + i) + load(inner + i) + load(column + i);
        const I16 hi =
            rowTerm + load(across + i + kI16) + load(inner + i + kI16) + load(column + i + kI16);
        store(out + i, narrow((lo & lowByte) >> 1, (hi & lowByte) >> 1));
    }
}

}  // namespace

RETRACE_FRAME_PASS void SphereMapping::drawPixels() {
    uint8_t* vram = demo.services.pc.videoMemory();
    const int pa = phaseA, pb = phaseB;

    // The background: the plasma at every pixel itself, its inner wave from the table
    // while the phases are the effect's own.
    if (!innerPlasma_.empty() && pa >= 0 && pa <= kPhaseALast && pb >= 0 && pb <= kPhaseBLast) {
        using namespace lanes;
        for (int y = 0; y < kHeight; ++y) {
            const uint8_t* inner =
                innerPlasma_.data() + static_cast<std::size_t>(pb + pa + y) * kInnerColumns + pb;
            const uint8_t* across = waveABytes_.data() + y;
            const uint8_t* column = waveABytes_.data();
            const U8 rowTerm = splatU8(static_cast<uint8_t>(demo.waves().waveB[pb + y]));
            uint8_t* out = vram + y * kWidth;
            for (int x = 0; x < kWidth; x += kU8)
                store(out + x,
                      (rowTerm + load(across + x) + load(inner + x) + load(column + x)) >> 1);
        }
    } else {
        for (int y = 0; y < kHeight; ++y)
            plasmaRun(demo.waves(), pa, pb, y, 0, kWidth, vram + y * kWidth);
    }
    if (top <= -kBoxSize || top >= kHeight) return;

    // The plasma over the whole box, whose every position can be a source: the rows on
    // the screen as just drawn, the rows above or below it computed alike.
    for (int r = 0; r < kBoxSize; ++r) {
        uint8_t* boxRow = boxPlasma_.data() + r * kBoxSize;
        const int sy = top + r;
        if (sy >= 0 && sy < kHeight) {
            std::memcpy(boxRow, vram + sy * kWidth + left, kBoxSize);
        } else {
            plasmaRun(demo.waves(), pa, pb, sy, left, kBoxSize, boxRow);
        }
    }

    // The plasma at a source outside the box, named by a lens entry above 16383 or
    // below 0 (a foreign file): looked up with every table checked.
    const auto& waveA = demo.waves().waveA;
    const auto& waveB = demo.waves().waveB;
    auto plasma = [&](int sx, int sy) {
        return foldTable[waveB[pb + sy] + waveA[sx + sy] +
                         waveA[waveB[pb + sx] - waveA[sx - sy - pa]] + waveA[sx]];
    };

    // The ball's pixels: the box's plasma at the source the lens names, in the ball's
    // half of the palette unless the source is the pixel itself.
    for (int r = std::max(0, -top); r < kBoxSize && top + r < kHeight; ++r) {
        const int y = top + r;
        uint8_t* row = vram + y * kWidth + left;
        const int16_t* lens = sphereMap.data() + r * kBoxSize;
        for (int c = 0; c < kBoxSize; ++c) {
            const int e = lens[c];
            const int k = r * kBoxSize + c;
            if (static_cast<unsigned>(e) < static_cast<unsigned>(kBoxSize * kBoxSize)) {
                row[c] = static_cast<uint8_t>(boxPlasma_[static_cast<std::size_t>(e)] +
                                              (e == k ? 0 : 128));
            } else {
                const int sx = left + e % kBoxSize;
                const int sy = top + e / kBoxSize;
                const int offset = (sx == left + c && sy == y) ? 0 : 128;
                row[c] = static_cast<uint8_t>(plasma(sx, sy) + offset);
            }
        }
    }
}

void runSphereMapping(Demo& demo) {
    DisplayServices& services = demo.services;
    setSpherePalette(services);
    readPalette(services);
    services.savedPalette.red[255] = 0;
    services.savedPalette.green[255] = 0;
    services.savedPalette.blue[255] = 31;
    setGradient(services, 0, 255, 63, 63, 63, 63, 63, 63);
    waitFrames(services, 210);

    SphereMapping effect(demo);
    const Watching watched(demo.watch.sphere, effect);
    effect.prepareTables();
    while (!readKey(services).empty()) {
    }
    while (effect.frame()) {
        if (frameEndAndCheckSkip(services)) return;
    }
}

}  // namespace retrace
