#pragma once
// The hidden part: raster effects that change the display while the beam draws it.
//
// Phase one shows a page of text in the text mode with three colour bars behind it:
// DAC entry 0 (the background of every cell and the border) gets new red, green and
// blue values at each horizontal blanking. Phases two to four run in the 320x200x256
// mode with the row offset at 0, so that every scan line shows the first 320 bytes of
// video memory ("row 0") as they stand when the beam reaches that line: stripes drawn
// once a frame, then strips and sprites redrawn at every scan line.
#include <array>
#include <cstdint>
#include <string_view>

#include "support/offset_table.h"

namespace retrace {

struct Demo;
class DisplayServices;

void runHiddenPart(Demo& demo);

// The page of phase one: the heading, then each paragraph's lines, in print order.
// Every line fits the 80 columns; a full 80 ends its row by itself.
struct PageLine {
    std::string_view text;
    int row = 0;  // a cursor move before the line, when not 0
    int column = 0;
};
extern const std::array<PageLine, 22> kHiddenPage;
void printHiddenPage(DisplayServices& services);

// The brightness of one bar over the steps that it lights, 0..63.
using BarProfile = OffsetTable<int16_t, -200, 500>;
void buildBarProfile(BarProfile& profile);

// The three bars: red, green, blue.
struct ColourBars {
    BarProfile barProfile;
    std::array<int16_t, 3> barPosition{};
};
constexpr std::array<float, 3> kBarDivisor{25.0f, 45.0f, 35.0f};
constexpr std::array<float, 3> kBarAmplitude{120.0f, 110.0f, 100.0f};
constexpr int kBarSteps = 381;

// barPosition[c] = round(sin(frame / divisor) * amplitude).
void placeColourBars(ColourBars& bars, int16_t frame);
// Right after a vertical retrace: 381 steps, each at the start of a horizontal
// blanking, writing entry 0 from the three bars' profiles.
void paintColourBars(DisplayServices& services, const ColourBars& bars);

// Phases three and four: the sine paths and the per-line look-ups, built once.
struct RasterTables {
    OffsetTable<int16_t, 0, 1083> rasterWave1;    // round(sin(i / 45) * 63 + 92)
    OffsetTable<int16_t, 0, 957> rasterWave2;     // round(sin(i / 25) * 31 + 31)
    OffsetTable<int16_t, -471, 871> rasterWave3;  // round(sin(i / 75) * 91 + 127)
    OffsetTable<int16_t, 0, 399> rowTwice;        // 2h
    OffsetTable<int16_t, 0, 399> rowShade;        // round(h / 6.4)
    OffsetTable<int16_t, 0, 15> nibbleHigh;       // 16 l
};
void buildRasterTables(RasterTables& t);

// The counters of phases three and four. advance() is the first thing of a frame;
// false when lineCount has fallen back to 0 and the phase ends before drawing.
struct RasterCounters {
    int16_t shift1 = 0, shift2 = 0, shift3 = 0, envelopeFrame = 0, lineCount = 0;
    bool advance();
};

// Everything the phases share, from the first phase to the closing.
struct HiddenPart {
    explicit HiddenPart(Demo& d) : demo(d) {}
    Demo& demo;
    ColourBars bars;
    int16_t rasterFrame = 0;  // frames of the phase; phase three starts shift1 from it

    // Phase two.
    OffsetTable<int16_t, 1, 32> stripeProfile;
    OffsetTable<int16_t, 1, 32> stripeSpeed;
    OffsetTable<int16_t, 1, 32> stripeTravel;
    OffsetTable<int16_t, 0, 32> stripePosition;
    OffsetTable<uint8_t, 0, 319> lineBuffer;

    // Phases three and four.
    RasterTables tables;
    RasterCounters counters;
    OffsetTable<int16_t, -640, 640> stripA;
    OffsetTable<int16_t, -640, 640> stripB;
    std::array<uint8_t, 8> spriteA{}, spriteB{}, spriteC{};
};

// The phases, in the order runHiddenPart calls them. Each runs until a typed key
// (taken from the buffer), phases three and four also until their envelope closes.
void runTextPhase(HiddenPart& part);
void runStripePhase(HiddenPart& part);
void runStripsPhase(HiddenPart& part);
void runSpritesPhase(HiddenPart& part);
void closeHiddenPart(HiddenPart& part);

// The set-up steps of the phases, apart so that one frame can be looked at alone.
void setUpStripePhase(HiddenPart& part);
void stripeFrame(HiddenPart& part);
void setUpStripsPhase(HiddenPart& part);
void stripsFrame(HiddenPart& part);
void setUpSpritesPhase(HiddenPart& part);
void spritesFrame(HiddenPart& part);

// Register 13h of the CRT controller, through its index and data ports.
void setRowOffset(DisplayServices& services, uint8_t value);

}  // namespace retrace
