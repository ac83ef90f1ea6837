// The hidden part's entry, its page of text and the colour bars.
//
// The bars are timed by the beam alone: after the vertical retrace each of the 381
// steps waits for the start of a horizontal blanking and then rewrites DAC entry 0,
// so the new colour is in place before the next line begins. One step costs four
// port writes (4 us) of the 6.4 us blanking, and so each step colours exactly one
// line: step s shows on visible line s + 1, and the last step's colour stays for the
// rest of the picture, the borders and line 0 of the next one.
#include "rasterbars/hidden_part.h"

#include <cmath>
#include <memory>

#include "pc/pc.h"
#include "runtime/dos.h"
#include "runtime/draw.h"
#include "runtime/pacing.h"
#include "runtime/real.h"
#include "runtime/text_output.h"
#include "state/demo_state.h"

namespace retrace {

// Rows and columns before the page scrolls up by one row: the new line after the
// signature on row 24 scrolls it, and the page ends up one row higher.
const std::array<PageLine, 22> kHiddenPage{{
    {"Congratulations!", 2, 32},
    {"You found the hidden part of this demo. Only those who start it with the word", 4, 2},
    {"after its name ever get to see it, so lean back and enjoy a few other tricks.", 5, 2},
    {""},
    {"   The coloured bars that slide up and down behind this text are raster bars. In"},
    {"text mode colour 0 is the black behind every letter and all round the screen, so"},
    {"the program changes its red, green and blue values several times a frame."},
    {""},
    {"   It does so in step with the beam, which it tracks on the status port of the"},
    {"display. Bit 3 of that port is set while the vertical retrace is under way, and"},
    {"bit 0 is set, in just the same way, while the beam is in the horizontal blanking"},
    {"at the end of each line. After the retrace the program waits for bit 0, sets"},
    {"the next colour while the beam runs back to the left edge, and waits again for"},
    {"the next line to start."},
    {"   This way, every scan line gets a background colour of its own, and the screen"},
    {"shows far more colours at the same time than the sixteen text mode usually has."},
    {"Where two bars cross, their red, green and blue add up to yellow, magenta, cyan"},
    {"or white. Nothing else may run in the meantime, or the bars would jitter."},
    {""},
    {"And this is only the start: press any key and more raster effects will follow,"},
    {"each made of one row of pixels and a hasty beam."},
    {"                                                     Retrace"},
}};

void printHiddenPage(DisplayServices& services) {
    clearScreen(services);
    for (const PageLine& line : kHiddenPage) {
        if (line.row != 0) setCursor(services, line.row, line.column);
        printLine(services, line.text);
    }
}

void buildBarProfile(BarProfile& profile) {
    profile.fill(0);
    // Up in steps of 2 from entry 168, held at 63 for two entries, down to 1 at 232.
    for (int k = 0; k <= 31; ++k) profile[168 + k] = static_cast<int16_t>(2 * k);
    profile[200] = 63;
    for (int k = 0; k <= 31; ++k) profile[201 + k] = static_cast<int16_t>(63 - 2 * k);
}

void placeColourBars(ColourBars& bars, int16_t frame) {
    for (std::size_t c = 0; c < 3; ++c) {
        const Real angle = Real(frame) / kBarDivisor[c];
        bars.barPosition[c] = toInt16(sin(angle) * kBarAmplitude[c]);
    }
}

void paintColourBars(DisplayServices& services, const ColourBars& bars) {
    Pc& pc = services.pc;
    const BarProfile& profile = bars.barProfile;
    const auto [red, green, blue] = bars.barPosition;
    for (int s = 0; s < kBarSteps; ++s) {
        waitBlankingStart(services);
        pc.out(port::dacWriteIndex, 0);
        pc.out(port::dacData, static_cast<uint8_t>(profile[red + s]));
        pc.out(port::dacData, static_cast<uint8_t>(profile[green + s]));
        pc.out(port::dacData, static_cast<uint8_t>(profile[blue + s]));
    }
}

void runTextPhase(HiddenPart& part) {
    DisplayServices& services = part.demo.services;
    part.rasterFrame = 0;
    while (readKey(services).empty()) {
        // A 16-bit count, as the machine keeps it; past 32767 the bars swing on.
        part.rasterFrame = wrap16(part.rasterFrame + 1);
        retraceWait(services);
        placeColourBars(part.bars, part.rasterFrame);
        paintColourBars(services, part.bars);
    }
}

void runHiddenPart(Demo& demo) {
    // It starts in the text mode the program was started in, and sets no mode itself.
    auto part = std::make_unique<HiddenPart>(demo);
    printHiddenPage(demo.services);
    buildBarProfile(part->bars.barProfile);
    runTextPhase(*part);
    runStripePhase(*part);
    runStripsPhase(*part);
    runSpritesPhase(*part);
    closeHiddenPart(*part);
}

}  // namespace retrace
