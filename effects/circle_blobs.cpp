#include "effects/circle_blobs.h"

#include <algorithm>
#include <cmath>

#include "effects/wave_tables.h"
#include "runtime/dos.h"
#include "runtime/pacing.h"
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

void buildBlobField(BlobField& field) {
    buildQuarterFalloff(field.data(), 160, 100, Real(1.5));
}

CircleBlobs::CircleBlobs(Demo& d)
    : demo(d),
      late_(
          d.services.pc, [this] { drawPixels(); }, blobX, blobY) {}

void CircleBlobs::setUp() {
    DisplayServices& services = demo.services;
    services.pc.out(port::dacWriteIndex, 0);
    for (int n = 0; n < 128 * 3; ++n) services.pc.out(port::dacData, 0);

    buildBlobField(blobField);
    // The folds live in the wave tables, the driver's scratch tables: every entry
    // outside the screen's span is 0 and lands in the field's first row or column.
    buildColumnFold(demo.waves().waveA);
    buildRowFold(demo.waves().waveB);
    unfoldField();

    for (BlobPath& blob : blobs) {
        blob.periodX = randomBelow(services, 25, 35);
        blob.periodY = randomBelow(services, 25, 35);
        blob.ampX = randomBelow(services, 64, 64);
        blob.ampY = randomBelow(services, 50, 50);
    }
    colourFrom = {1, 1, 1};
    colourTo = {0, 2, 4};
    segmentLength = 32;
    segmentStep = 0;
    finalFade = false;
    frameCount = 0;
}

RingColour CircleBlobs::ringColour() const {
    // Past its end a segment holds its target: that happens only when no segment ends
    // between frames 1600 and 1854, and the effect then runs on to its hard limit.
    const Real t = Real(std::min(segmentStep, segmentLength)) / segmentLength;
    auto mix = [t](int16_t from, int16_t to) {
        const int16_t c = toInt16(from + (to - from) * t);
        return static_cast<int16_t>(c == 0 ? 1 : c);
    };
    return {mix(colourFrom.red, colourTo.red), mix(colourFrom.green, colourTo.green),
            mix(colourFrom.blue, colourTo.blue)};
}

void CircleBlobs::writeRingPalette(RingColour colour) {
    Pc& pc = demo.services.pc;
    for (int e = 128; e < 256; ++e) {
        const int v = e < 192 ? e - 128 : 255 - e;
        pc.out(port::dacWriteIndex, static_cast<uint8_t>(e));
        // toInt16(Real(v) * c / 63): the product is whole, the quotient rounded exactly.
        for (int16_t c : {colour.red, colour.green, colour.blue}) {
            pc.out(port::dacData, static_cast<uint8_t>(roundedQuotient(int64_t{v} * c, 63)));
        }
    }
}

bool CircleBlobs::frame() {
    DisplayServices& services = demo.services;
    ++frameCount;
    ++segmentStep;
    if (frameCount < 1600 && segmentStep == segmentLength) {
        segmentStep = 0;
        segmentLength = randomBelow(services, 5, 255);
        colourFrom = colourTo;
        colourTo.red = static_cast<int16_t>(randomBelow(services, 0, 63) + 1);
        colourTo.green = static_cast<int16_t>(randomBelow(services, 0, 63) + 1);
        colourTo.blue = static_cast<int16_t>(randomBelow(services, 0, 63) + 1);
    }
    if (frameCount >= 1600 && frameCount < 1855 && segmentStep == segmentLength) {
        finalFade = true;
        segmentStep = 0;
        segmentLength = 255;
        colourFrom = colourTo;
        colourTo = {0, 0, 0};
    }
    if (frameCount > 1856 && finalFade && segmentStep >= segmentLength) return false;
    if (frameCount > 2100) return false;

    writeRingPalette(ringColour());
    const Real t = frameCount;
    for (int n = 0; n < kBlobs; ++n) {
        blobX[n] = sineTimes(t / blobs[n].periodX, blobs[n].ampX);
        blobY[n] = sineTimes(t / blobs[n].periodY, blobs[n].ampY);
    }
    late_.frame();
    return true;
}

void CircleBlobs::unfoldField() {
    // unfoldedField_ row j, entry a + 103: blobField[160 j + blobColumnFold[a]] for the
    // relative columns a = -103..422 that occur, so that a blob's share of a screen row
    // is one straight run of it.
    const auto& columnFold = demo.waves().waveA;
    for (int j = 0; j < 100; ++j) {
        for (int a = kMinRelativeColumn; a <= kMaxRelativeColumn; ++a) {
            unfoldedField_[static_cast<std::size_t>(j * kUnfoldedWidth + a - kMinRelativeColumn)] =
                blobField[160 * j + columnFold[a]];
        }
    }
}

RETRACE_FRAME_PASS void CircleBlobs::drawPixels() {
    using namespace lanes;
    const auto& rowFold = demo.waves().waveB;
    uint8_t* vram = demo.services.pc.videoMemory();
    constexpr int kDrawn = kLastColumn - kFirstColumn + 1;  // 17 steps of 16
    static_assert(kDrawn % kU8 == 0);

    // Each pixel: min(255, sum over the blobs of blobField[rowStart + blobColumnFold[x -
    // blobX]]), taken from the unfolded rows: a blob's share of a screen row is one
    // straight run of them, the runs added sixteen pixels at a time. The sum of seven
    // fields (at most 1785) fits a 16-bit lane.
    const int16_t* runStart[kBlobs];
    const I16 white = splat(255);
    for (int y = 0; y < kHeight; ++y) {
        for (int n = 0; n < kBlobs; ++n) {
            const int j = rowFold[y - blobY[n]] / 160;
            runStart[n] = unfoldedField_.data() + j * kUnfoldedWidth + (kFirstColumn - blobX[n]) -
                          kMinRelativeColumn;
        }
        uint8_t* row = vram + y * kWidth + kFirstColumn;
        for (int i = 0; i < kDrawn; i += kU8) {
            I16 lo = load(runStart[0] + i), hi = load(runStart[0] + i + kI16);
            for (int n = 1; n < kBlobs; ++n) {
                lo += load(runStart[n] + i);
                hi += load(runStart[n] + i + kI16);
            }
            store(row + i, narrow(min(lo, white), min(hi, white)));
        }
    }
}

void runCircleBlobs(Demo& demo) {
    CircleBlobs effect(demo);
    const Watching watched(demo.watch.blobs, effect);
    effect.setUp();
    while (effect.frame()) {
        if (frameEndAndCheckSkip(demo.services)) return;
    }
}

}  // namespace retrace
