#include "text/intro_text.h"

#include <string_view>

#include "runtime/pacing.h"
#include "runtime/palette.h"
#include "state/demo_state.h"
#include "text/glyph_font.h"

namespace retrace {

namespace {

// Every line is exactly one row of glyph cells; a wrong length fails to compile.
struct PageLine {
    consteval PageLine(const char* s) : text(s) {
        if (std::string_view(s).size() != kIntroColumns) throw "an intro line has 20 characters";
    }
    const char* text;
};

constexpr const char* kBlank = "                    ";

const PageLine kPages[kIntroPageCount][kIntroRows] = {
    {
        "   Ok! Let's get    ",
        "  this show going!  ",
        kBlank,
        "Hi there, and thank ",
        "you for watching.   ",
        "This time it is not ",
        "just a trick or two:",
        "it is a real demo,  ",
        "start to finish.    ",
        kBlank,
        "More words will now ",
        "fade in over these. ",
    },
    {
        "  Mirotal presents  ",
        "a demo made of small",
        "parts, built one by ",
        "one on lazy evenings",
        "and glued together  ",
        "in a single program.",
        kBlank,
        "Hint: run it on a   ",
        "fast PC, and press  ",
        "Esc to skip a part  ",
        "you have seen.      ",
        kBlank,
    },
    {
        "Featured effects:   ",
        " - sphere mapping   ",
        " - zoom and distort ",
        " - coloured lights  ",
        " - 3D dot objects   ",
        " - circle blobs     ",
        " - plasma in blobs  ",
        " - a walk in a maze ",
        "Some are slow, some ",
        "flicker, and a few  ",
        "have flaws I left in",
        "for you to find. :) ",
    },
    {
        "The frame rate goes ",
        "up and down with the",
        "speed of your PC, so",
        "do not blame me! ;) ",
        "That is all for the ",
        "words. Sit back and ",
        "enjoy the show.     ",
        "        Bye!        ",
        kBlank,
        " Mirotal/Lumen Crows",
        " Ulvermarskby/Valmor",
        " Thursday 17/08/2001",
    },
};

// The intro skip check: true when Escape was seen, after fading the palette of that
// moment to black. The fade runs with the skip state at 2, so it polls nothing and
// cannot be cut short.
bool skipped(DisplayServices& services) {
    if (services.skipState != SkipState::EscapeSeen) return false;
    services.skipState = SkipState::Handled;
    readPalette(services);
    fadeToColour(services, 0, 255, 64, 0, 0, 0);
    return true;
}

}  // namespace

void fillIntroPages(Demo& demo) {
    for (int p = 0; p < kIntroPageCount; ++p) {
        for (int r = 0; r < kIntroRows; ++r) {
            const std::string_view text = kPages[p][r].text;
            std::copy(text.begin(), text.end(), demo.introPages().lines[p][r].begin());
        }
    }
}

// Each new page goes into the half of the pixels that the palette does not show; the
// palettes are switched only while both halves hold the same page.
void runIntroText(Demo& demo) {
    DisplayServices& services = demo.services;
    PaletteTables& current = services.savedPalette;
    const PaletteTables& target = services.targetPalette;

    drawTextLayer(demo, 0, 1);
    fadeFromColour(services, 0, 255, 256, 0, 0, 0);
    waitFrames(services, 840);
    if (skipped(services)) return;
    morphPalette(services, current, target);
    if (skipped(services)) return;

    drawTextLayer(demo, 1, 1);
    setLayerPalettes(services, services.savedPalette, services.targetPalette);
    drawTextLayer(demo, 1, 2);
    waitFrames(services, 840);
    if (skipped(services)) return;
    morphPalette(services, current, target);
    if (skipped(services)) return;
    waitFrames(services, 840);
    if (skipped(services)) return;

    drawTextLayer(demo, 2, 2);
    setLayerPalettes(services, services.savedPalette, services.targetPalette);
    drawTextLayer(demo, 2, 3);
    morphPalette(services, current, target);
    if (skipped(services)) return;
    waitFrames(services, 840);
    if (skipped(services)) return;

    readPalette(services);
    fadeToColour(services, 0, 255, 256, 63, 63, 63);
    skipped(services);
}

}  // namespace retrace
