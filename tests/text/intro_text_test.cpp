// The intro: its pages, the choreography's frame counts and what each hold shows,
// and the skip fade, which starts from exactly the palette of the moment of Escape.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "runtime/draw.h"
#include "runtime/palette.h"
#include "runtime/real.h"
#include "tests/support/rig.h"
#include "text/glyph_font.h"
#include "text/intro_text.h"

namespace retrace {
namespace {

using testing::Rig;
using testing::scratchDir;
using Dac = std::array<DacEntry, 256>;

std::string text(const IntroLine& line) {
    return std::string(line.begin(), line.end());
}

TEST(IntroPages, LayoutAndTheQuotedLines) {
    Rig rig;
    fillIntroPages(rig.demo);
    const auto& pages = rig.demo.introPages().lines;
    const std::string blank(20, ' ');
    const std::vector<std::vector<int>> blankRows{{2, 9}, {6, 11}, {}, {8}};
    for (int p = 0; p < 4; ++p) {
        for (int r = 0; r < 12; ++r) {
            const bool shouldBeBlank =
                std::find(blankRows[p].begin(), blankRows[p].end(), r) != blankRows[p].end();
            EXPECT_EQ(text(pages[p][r]) == blank, shouldBeBlank) << "page " << p << " row " << r;
        }
    }
    EXPECT_EQ(text(pages[0][0]), "   Ok! Let's get    ");
    EXPECT_EQ(text(pages[1][0]), "  Mirotal presents  ");
    EXPECT_EQ(text(pages[3][9]), " Mirotal/Lumen Crows");
    EXPECT_EQ(text(pages[3][10]), " Ulvermarskby/Valmor");
    EXPECT_EQ(text(pages[3][11]), " Thursday 17/08/2001");
}

// The PC prepared as the driver prepares the intro, with the DAC and video memory
// kept at the end of every frame.
struct IntroRig {
    Rig rig;
    std::map<uint64_t, Dac> dacAt;
    std::map<uint64_t, std::vector<uint8_t>> screenAt;
    uint64_t start = 0;  // frames completed when the choreography begins

    explicit IntroRig(std::filesystem::path dataDir = RETRACE_SOURCE_DIR "/data")
        : rig(VideoMode::Vga320x200x256, dataDir) {
        DisplayServices& services = rig.services;
        setLayerPalettes(services, services.savedPalette, services.targetPalette);
        readPalette(services);
        fadeToColour(services, 0, 255, 1, 0, 0, 0);
        loadGlyphFont(rig.demo);
        fillIntroPages(rig.demo);
        clearScreen(services);
        start = rig.pc.framesCompleted();
        for (uint64_t f = start + 1; f <= start + 4100; ++f) {
            rig.host.atFrame.emplace(f, [this, f](Pc& pc) { dacAt[f] = pc.dac(); });
        }
    }
    void keepScreenAt(uint64_t frame) {
        rig.host.atFrame.emplace(start + frame, [this, frame](Pc& pc) {
            screenAt[frame].assign(pc.videoMemory(), pc.videoMemory() + 64000);
        });
    }
    uint64_t run() {
        runIntroText(rig.demo);
        return rig.pc.framesCompleted() - start;
    }
    const Dac& dac(uint64_t frame) { return dacAt.at(start + frame); }
};

// The greys of page p as the screen should show it: 4 x the glyph's intensity.
std::vector<uint8_t> pageGreys(int page) {
    Rig rig;
    loadGlyphFont(rig.demo);
    fillIntroPages(rig.demo);
    drawTextLayer(rig.demo, static_cast<int16_t>(page), static_cast<int16_t>(page));
    std::vector<uint8_t> greys(64000);
    for (int k = 0; k < 64000; ++k) greys[k] = static_cast<uint8_t>(4 * (rig.vram()[k] & 15));
    return greys;
}

std::vector<uint8_t> shownGreys(const std::vector<uint8_t>& screen, const Dac& dac) {
    std::vector<uint8_t> greys(64000);
    for (int k = 0; k < 64000; ++k) {
        const DacEntry& e = dac[screen[k]];
        EXPECT_TRUE(e.red == e.green && e.green == e.blue);
        greys[k] = e.red;
    }
    return greys;
}

TEST(IntroText, WithoutKeysEachPageIsHeldThenTheScreenTurnsWhite) {
    IntroRig t;
    // The middle of each hold: after the fade-in, and after each cross-fade.
    const uint64_t holdMiddle[4] = {256 + 420, 1160 + 420, 2064 + 420, 2968 + 420};
    for (uint64_t f : holdMiddle) t.keepScreenAt(f);
    t.keepScreenAt(1096 + 8);  // 8 frames into the first cross-fade
    EXPECT_EQ(t.run(), 4064u);
    for (int p = 0; p < 4; ++p) {
        EXPECT_TRUE(shownGreys(t.screenAt.at(holdMiddle[p]), t.dac(holdMiddle[p])) == pageGreys(p))
            << "page " << p;
    }
    // Part-way through a cross-fade the screen shows neither page.
    const auto mid = shownGreys(t.screenAt.at(1096 + 8), t.dac(1096 + 8));
    EXPECT_FALSE(mid == pageGreys(0));
    EXPECT_FALSE(mid == pageGreys(1));
    for (const DacEntry& e : t.dac(4064)) {
        ASSERT_EQ(e.red + e.green + e.blue, 3 * 63);
    }
    EXPECT_EQ(t.rig.services.skipState, SkipState::Running);
}

// Escape at a moment of the fade-in, a cross-fade and the fade to white. The skip fade
// reads back the DAC of that moment and takes it to black over 64 frames.
TEST(IntroText, EscapeFadesThePaletteOfThatMomentToBlack) {
    const struct {
        const char* moment;
        uint64_t escapeFrame;  // the frame at whose end Escape goes down
        uint64_t firstStep;    // frames from then to the first step of the skip fade
    } cases[] = {
        {"fade-in", 100, 2},  // the fade stops, then the hold's wait lasts one frame
        {"first cross-fade", 1096 + 10, 1},
        {"last cross-fade", 2904 + 30, 1},
        {"fade to white", 3808 + 100, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        IntroRig t;
        t.rig.host.pressKey(t.start + c.escapeFrame, t.start + c.escapeFrame + 2, 0x01, 0x1B);
        const uint64_t frames = t.run();
        EXPECT_EQ(frames, c.escapeFrame + c.firstStep + 63);
        EXPECT_EQ(t.rig.services.skipState, SkipState::Handled);
        const Dac& moment = t.dac(c.escapeFrame);
        const Dac& step1 = t.dac(c.escapeFrame + c.firstStep);
        int lit = 0;
        for (int k = 0; k < 256; ++k) {
            const int red = moment[k].red;
            lit += red > 0;
            ASSERT_EQ(step1[k].red, toInt32(red + Real(0 - red) / 64)) << k;
        }
        EXPECT_GT(lit, 0);
        for (const DacEntry& e : t.dac(frames)) ASSERT_EQ(e.red + e.green + e.blue, 0);
    }
}

TEST(IntroText, WithoutTheFontTheIntroIsBlackUntilItTurnsWhite) {
    IntroRig t(scratchDir("intro-no-font"));
    t.keepScreenAt(676);
    EXPECT_EQ(t.run(), 4064u);
    for (int k = 0; k < 64000; ++k) ASSERT_EQ(t.screenAt.at(676)[k], 0) << k;
    for (const DacEntry& e : t.dac(4064)) ASSERT_EQ(e.red + e.green + e.blue, 3 * 63);
}

}  // namespace
}  // namespace retrace
