// Phases two to four of the hidden part and its closing: pictures made of one row.
//
// With the row offset at 0 every display row starts at address 0, so all 400 scan
// lines show row 0 (the first 320 bytes of video memory) as it stands when the beam
// reaches each line. Rewriting row 0 during a horizontal blanking therefore changes
// the picture from the next line down, and what was written on the lines above stays
// in row 0 until the frame clears it: the strips and sprites leave their paths behind
// them, down the screen.
#include <algorithm>
#include <cmath>

#include "pc/pc.h"
#include "rasterbars/hidden_part.h"
#include "runtime/dos.h"
#include "runtime/draw.h"
#include "runtime/pacing.h"
#include "runtime/palette.h"
#include "runtime/real.h"
#include "state/demo_state.h"

namespace retrace {

namespace {

constexpr int kRowBytes = 320;

// round(sin(i / divisor) * amplitude + centre), in extended precision.
int16_t wavePoint(long i, float divisor, float amplitude, float centre) {
    return toInt16(sin(Real(i) / divisor) * amplitude + centre);
}

}  // namespace

void setRowOffset(DisplayServices& services, uint8_t value) {
    services.pc.out(port::crtcIndex, Pc::kRowOffsetRegister);
    services.pc.out(port::crtcData, value);
}

// --- Phase two: vertical stripes over the colour bars -----------------------------

void setUpStripePhase(HiddenPart& part) {
    DisplayServices& services = part.demo.services;
    Pc& pc = services.pc;
    setMode(services, VideoMode::Vga320x200x256);
    setRowOffset(services, 0);

    // Eight ramps of 16 entries; ramp k is the colour of stripe k. Each component
    // climbs by 4 a step (0-60), by 2 (0-30), or stays 0.
    static constexpr int kRampSlopes[8][3] = {{4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {4, 4, 0},
                                              {4, 0, 4}, {0, 4, 4}, {4, 2, 0}, {0, 2, 4}};
    for (int ramp = 0; ramp < 8; ++ramp) {
        for (int m = 1; m <= 16; ++m) {
            pc.out(port::dacWriteIndex, static_cast<uint8_t>(16 * ramp + m));
            for (int slope : kRampSlopes[ramp])
                pc.out(port::dacData, static_cast<uint8_t>(slope * (m - 1)));
        }
    }

    for (int i = 1; i <= 32; ++i)
        part.stripeProfile[i] = static_cast<int16_t>(i <= 16 ? i : 33 - i);
    for (int k = 1; k <= 32; ++k) {
        const Real speed = Real(random(services)) * 63 + 32;
        part.stripeSpeed[k] = toInt16(floorReal(speed));
        const Real travel = Real(random(services)) * 127;
        part.stripeTravel[k] = toInt16(floorReal(travel));
    }
    part.lineBuffer.fill(0);
    part.rasterFrame = 0;
}

void stripeFrame(HiddenPart& part) {
    DisplayServices& services = part.demo.services;
    part.rasterFrame = wrap16(part.rasterFrame + 1);
    for (int k = 1; k <= 8; ++k) {
        const Real travel = part.stripeTravel[k];
        const Real swing = sin(Real(part.rasterFrame) / part.stripeSpeed[k]);
        part.stripePosition[k] =
            toInt16(swing * travel + travel + idiv(280 - 2 * part.stripeTravel[k], 2));
    }
    // A later stripe covers an earlier one.
    for (int k = 1; k <= 8; ++k) {
        for (int d = 1; d <= 32; ++d) {
            part.lineBuffer[part.stripePosition[k] + d] =
                static_cast<uint8_t>(part.stripeProfile[d] + 16 * (k - 1));
        }
    }
    // Row 0 changes while the beam is in the retrace, so the whole picture shows it.
    waitRetraceStart(services);
    std::copy_n(part.lineBuffer.data(), kRowBytes, services.pc.videoMemory());
    waitRetraceEnd(services);
    placeColourBars(part.bars, part.rasterFrame);
    paintColourBars(services, part.bars);
    part.lineBuffer.fill(0);
}

void runStripePhase(HiddenPart& part) {
    setUpStripePhase(part);
    while (readKey(part.demo.services).empty()) stripeFrame(part);
}

// --- Phases three and four: one row rewritten at every scan line ------------------

void buildRasterTables(RasterTables& t) {
    for (long i = t.rasterWave1.first; i <= t.rasterWave1.last; ++i)
        t.rasterWave1[i] = wavePoint(i, 45.0f, 63.0f, 92.0f);
    for (long i = t.rasterWave2.first; i <= t.rasterWave2.last; ++i)
        t.rasterWave2[i] = wavePoint(i, 25.0f, 31.0f, 31.0f);
    for (long i = t.rasterWave3.first; i <= t.rasterWave3.last; ++i)
        t.rasterWave3[i] = wavePoint(i, 75.0f, 91.0f, 127.0f);
    for (int l = 0; l <= 15; ++l) t.nibbleHigh[l] = static_cast<int16_t>(16 * l);
    for (int h = 0; h <= 399; ++h) {
        t.rowTwice[h] = static_cast<int16_t>(2 * h);
        // The single-precision 6.4 lies just above 6.4: 48 / 6.4 gives 7, where an exact
        // 7.5 would round to 8.
        t.rowShade[h] = toInt16(Real(h) / 6.4f);
    }
}

bool RasterCounters::advance() {
    // A phase two that ran past 32767 frames leaves a negative count behind; it starts
    // over at 0 like a count past the end of its path, so the look-ups stay in range.
    shift1 = wrap16(shift1 + 3);
    if (shift1 >= 283 || shift1 < 0) shift1 = 0;
    shift2 = static_cast<int16_t>(shift2 + 2);
    if (shift2 >= 157) shift2 = 0;
    shift3 = static_cast<int16_t>(shift3 + 1);
    if (shift3 >= 471) shift3 = 0;
    ++envelopeFrame;
    if (envelopeFrame < 400 && lineCount < 395) ++lineCount;
    if (envelopeFrame > 1200 && lineCount != 0) --lineCount;
    return lineCount != 0;
}

void setUpStripsPhase(HiddenPart& part) {
    DisplayServices& services = part.demo.services;
    Pc& pc = services.pc;
    // The high four bits of a colour set its red, the low four its blue.
    pc.out(port::dacWriteIndex, 0);
    for (int j = 0; j < 16; ++j) {
        for (int n = 0; n < 16; ++n) {
            pc.out(port::dacData, static_cast<uint8_t>(33 + 2 * j));
            pc.out(port::dacData, 0);
            pc.out(port::dacData, static_cast<uint8_t>(33 + 2 * n));
        }
    }
    setRowOffset(services, 0);
    buildRasterTables(part.tables);
    part.stripA.fill(0);
    part.stripB.fill(0);
    // shift1 goes on from the stripes' frame count: its first step usually wraps it.
    part.counters = RasterCounters{};
    part.counters.shift1 = part.rasterFrame;
}

void stripsFrame(HiddenPart& part) {
    DisplayServices& services = part.demo.services;
    Pc& pc = services.pc;
    const RasterTables& t = part.tables;
    const RasterCounters& c = part.counters;
    uint8_t* row0 = pc.videoMemory();
    retraceWait(services);
    setDacEntry(services, 0, 0, 0, 0);
    for (int h = 0; h <= c.lineCount; ++h) {
        waitBlankingStart(services);
        const int x1 = t.rasterWave2[t.rowTwice[h] + c.shift2] + t.rasterWave3[h - c.shift3];
        const int x2 = t.rasterWave2[c.shift2 + h] + t.rasterWave1[t.rowTwice[h] + c.shift1];
        for (int l = 1; l <= 15; ++l) {
            part.stripA[x1 + l] = static_cast<int16_t>(l);
            part.stripB[x2 + l] = t.nibbleHigh[l];
            row0[x1 + l] = static_cast<uint8_t>(part.stripB[x1 + l] | l);
            row0[x2 + l] = static_cast<uint8_t>(t.nibbleHigh[l] | part.stripA[x2 + l]);
        }
        const int s = t.rowShade[h];
        setDacEntry(services, 0, static_cast<uint8_t>(63 - s),
                    static_cast<uint8_t>(toInt16(Real(63 - s) / 2)), static_cast<uint8_t>(s));
    }
    std::fill_n(row0, kRowBytes, 0);
    std::fill_n(part.stripA.data() + (0 - part.stripA.first), kRowBytes, 0);
    std::fill_n(part.stripB.data() + (0 - part.stripB.first), kRowBytes, 0);
}

void runStripsPhase(HiddenPart& part) {
    setUpStripsPhase(part);
    while (readKey(part.demo.services).empty()) {
        if (!part.counters.advance()) return;
        stripsFrame(part);
    }
}

void setUpSpritesPhase(HiddenPart& part) {
    DisplayServices& services = part.demo.services;
    Pc& pc = services.pc;
    clearScreen(services);
    // Three ramps from 28 to 63: red in entries 0-7, green in 8-15, blue in 16-23.
    pc.out(port::dacWriteIndex, 0);
    for (int i = 0; i < 24; ++i) {
        pc.out(port::dacData, static_cast<uint8_t>(i < 8 ? 5 * i + 28 : 0));
        pc.out(port::dacData, static_cast<uint8_t>(i >= 8 && i < 16 ? 5 * i - 12 : 0));
        pc.out(port::dacData, static_cast<uint8_t>(i >= 16 ? 5 * i - 52 : 0));
    }
    setRowOffset(services, 0);
    for (int i = 0; i < 8; ++i) {
        part.spriteA[i] = static_cast<uint8_t>(i);
        part.spriteB[i] = static_cast<uint8_t>(i + 8);
        part.spriteC[i] = static_cast<uint8_t>(i + 16);
    }
    part.spriteA[0] = 1;  // colour 0 would show the background through the sprite
    part.counters = RasterCounters{};
}

void spritesFrame(HiddenPart& part) {
    DisplayServices& services = part.demo.services;
    Pc& pc = services.pc;
    const RasterTables& t = part.tables;
    const RasterCounters& c = part.counters;
    uint8_t* row0 = pc.videoMemory();
    auto plot = [row0](int x, uint8_t colour) {
        if (x >= 0 && x < kRowBytes) row0[x] = colour;
    };
    retraceWait(services);
    for (int h = 0; h <= c.lineCount; ++h) {
        // Right after the retrace the blanking is already under way: the first step
        // runs at once and colours the picture from its top border down.
        waitBlanking(services);
        const int xa = t.rasterWave2[t.rowTwice[h] + c.shift2] + t.rasterWave3[h - c.shift3];
        const int xb = t.rasterWave2[c.shift2 + h] + t.rasterWave1[t.rowTwice[h] + c.shift1];
        const int xc = t.rasterWave1[c.shift1 + h] + t.rasterWave2[c.shift2 + h] +
                       t.rasterWave3[c.shift3 + h] - 99;
        for (int l = 0; l < 8; ++l) {
            plot(xa + l, part.spriteA[l]);
            plot(xb + l, part.spriteB[l]);
            plot(xc + l, part.spriteC[l]);
        }
        const int s = t.rowShade[h];
        setDacEntry(services, 0, static_cast<uint8_t>(s), static_cast<uint8_t>(63 - s),
                    static_cast<uint8_t>(63 - s));
        waitBlankingEnd(services);
    }
    std::fill_n(row0, kRowBytes, 0);
}

void runSpritesPhase(HiddenPart& part) {
    setUpSpritesPhase(part);
    while (readKey(part.demo.services).empty()) {
        if (!part.counters.advance()) return;
        spritesFrame(part);
    }
}

// --- Closing ----------------------------------------------------------------------

void closeHiddenPart(HiddenPart& part) {
    DisplayServices& services = part.demo.services;
    setRowOffset(services, 40);
    setMode(services, VideoMode::Vga320x200x256);
    setMode(services, VideoMode::Cga320x200x4);
    setRowOffset(services, 40);
    // The phase tables go with the part when runHiddenPart returns.
}

}  // namespace retrace
