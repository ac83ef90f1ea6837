/*
 * Loads, saves and animates the display's 256 colours through the DAC ports. An index is written
 * once, then red, green and blue follow for each entry, the DAC advancing by itself after each
 * triple. The fades blend between a fixed colour and savedPalette, which readPalette fills from
 * the DAC, while morphPalette works on two tables such as setLayerPalettes prepares. Fades and
 * morphs run one step per frame and return early on Escape, leaving the colours part-way.
 */
#include "runtime/palette.h"

#include "runtime/pacing.h"
#include "runtime/real.h"
#include "runtime/real_quick.h"

namespace retrace {

namespace {

// Ties round to even, so 62.5 gives 62; only the low byte is kept, and a value beyond 32 bits is a
// fatal overflow.
uint8_t dacValue(Real v) {
    return static_cast<uint8_t>(toInt32(v) & 0xFF);
}

// One fade: `toward` true fades from savedPalette to the colour, false from the
// colour to savedPalette. The frame waits follow each step's writes.
void fade(DisplayServices& services, int16_t first, int16_t last, int16_t steps,
          const int16_t colour[3], bool toward) {
    const PaletteTables& s = services.savedPalette;
    // Counting from 1 makes the first write already one step along and the last land exactly on
    // the end colour: from 10 to 63 in 4 steps, step 1 gives 93 / 4 = 23 and step 4 gives 252 / 4
    // = 63. With steps of 0 or less nothing is written, and the division is never reached.
    for (int i = 1; i <= steps; ++i) {
        services.pc.out(port::dacWriteIndex, static_cast<uint8_t>(first));
        for (int j = first; j <= last; ++j) {
            // The mask keeps the table lookup within 256 entries, matching the index port's single
            // byte.
            const int16_t saved[3] = {s.red[j & 255], s.green[j & 255], s.blue[j & 255]};
            for (int c = 0; c < 3; ++c) {
                const int16_t from = toward ? saved[c] : colour[c];
                const int16_t to = toward ? colour[c] : saved[c];
                const int16_t difference = wrap16(to - from);
                // from + Real(i) * difference / steps, rounded as toInt32 would.
                const int64_t v =
                    roundedQuotient(int64_t{from} * steps + int64_t{i} * difference, steps);
                services.pc.out(port::dacData, static_cast<uint8_t>(v & 0xFF));
            }
        }
        if (frameEndAndCheckSkip(services)) return;
    }
}

}  // namespace

void setDacEntry(DisplayServices& services, uint8_t index, uint8_t red, uint8_t green,
                 uint8_t blue) {
    // This moves the DAC's write index, so a call in the middle of another run of writes would
    // redirect the rest of that run.
    services.pc.out(port::dacWriteIndex, index);
    services.pc.out(port::dacData, red);
    services.pc.out(port::dacData, green);
    services.pc.out(port::dacData, blue);
}

void readPalette(DisplayServices& services) {
    services.pc.out(port::dacReadIndex, 0);
    for (int j = 0; j < 256; ++j) {
        services.savedPalette.red[j] = services.pc.in(port::dacData);
        services.savedPalette.green[j] = services.pc.in(port::dacData);
        services.savedPalette.blue[j] = services.pc.in(port::dacData);
    }
}

void fadeFromColour(DisplayServices& services, int16_t first, int16_t last, int16_t steps,
                    int16_t red, int16_t green, int16_t blue) {
    const int16_t colour[3] = {red, green, blue};
    fade(services, first, last, steps, colour, false);
}

void fadeToColour(DisplayServices& services, int16_t first, int16_t last, int16_t steps,
                  int16_t red, int16_t green, int16_t blue) {
    const int16_t colour[3] = {red, green, blue};
    fade(services, first, last, steps, colour, true);
}

void setGradient(DisplayServices& services, int16_t first, int16_t last, int16_t red1,
                 int16_t green1, int16_t blue1, int16_t red2, int16_t green2, int16_t blue2) {
    // Counts the intervals, one fewer than the entries, so the last entry reaches the second
    // colour: 0 to 10 over entries 0 to 4 steps by 2.5 and writes 0, 2, 5, 8, 10.
    const int n = last - first;
    float red = red1, green = green1, blue = blue1;
    const Real stepRed = Real(wrap16(red2 - red1)) / n;
    const Real stepGreen = Real(wrap16(green2 - green1)) / n;
    const Real stepBlue = Real(wrap16(blue2 - blue1)) / n;
    services.pc.out(port::dacWriteIndex, static_cast<uint8_t>(first));
    for (int k = first; k <= last; ++k) {
        services.pc.out(port::dacData, dacValue(red));
        services.pc.out(port::dacData, dacValue(green));
        services.pc.out(port::dacData, dacValue(blue));
        // The sum is rounded to single precision at every entry and that error carries on;
        // computing each entry directly from k could change some bytes.
        red = toSingle(red + stepRed);
        green = toSingle(green + stepGreen);
        blue = toSingle(blue + stepBlue);
    }
}

void setLayerPalettes(DisplayServices& services, PaletteTables& current, PaletteTables& target) {
    services.pc.out(port::dacWriteIndex, 0);
    for (int hi = 0; hi < 16; ++hi) {
        for (int lo = 0; lo < 16; ++lo) {
            const int16_t v = static_cast<int16_t>(4 * lo);
            // The low four bits choose the grey shown now, the high four the grey in target: entry
            // 37 (2 * 16 + 5) starts at 20 and heads for 8. Only current goes to the DAC.
            const int e = 16 * hi + lo;
            for (int c = 0; c < 3; ++c) services.pc.out(port::dacData, static_cast<uint8_t>(v));
            current.red[e] = current.green[e] = current.blue[e] = v;
        }
    }
    for (int k = 0; k < 256; ++k) {
        target.red[k] = target.green[k] = target.blue[k] = static_cast<int16_t>(4 * (k / 16));
    }
}

void morphPalette(DisplayServices& services, PaletteTables& current, const PaletteTables& target) {
    auto stepToward = [](int16_t& c, int16_t t) {
        if (c < t) {
            ++c;
        } else if (c > t) {
            --c;
        }
    };
    // Each component moves by at most 1 per step, so 64 steps close any gap up to 64; those from
    // setLayerPalettes are at most 60.
    for (int step = 0; step < 64; ++step) {
        // Waiting before the writes puts them just after a retrace, and an Escape returns before
        // current changes, so it still holds the values last written.
        if (frameEndAndCheckSkip(services)) return;
        services.pc.out(port::dacWriteIndex, 0);
        for (int j = 0; j < 256; ++j) {
            stepToward(current.red[j], target.red[j]);
            stepToward(current.green[j], target.green[j]);
            stepToward(current.blue[j], target.blue[j]);
            services.pc.out(port::dacData, static_cast<uint8_t>(current.red[j]));
            services.pc.out(port::dacData, static_cast<uint8_t>(current.green[j]));
            services.pc.out(port::dacData, static_cast<uint8_t>(current.blue[j]));
        }
    }
}

}  // namespace retrace
