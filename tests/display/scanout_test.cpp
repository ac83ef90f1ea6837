// The beam: status-port pattern, frame rates, and pictures composed line by line.
#include <gtest/gtest.h>

#include "display/costs.h"
#include "display/pacing.h"
#include "display/palette.h"
#include "tests/support/rig.h"

namespace retrace {
namespace {

using testing::Rig;

struct StatusCounts {
    int retracePulses = 0;
    int retraceReads = 0;
    int blankingEdges = 0;
    int edgesDuringVerticalBlank = 0;
};

// Samples the status port for one whole frame, from the end of a retrace to the end
// of the next.
StatusCounts sampleFrame(Rig& rig) {
    retraceWait(rig.services);
    StatusCounts c;
    uint8_t previous = rig.pc.in(port::inputStatus1);
    bool inRetrace = false;
    for (;;) {
        const uint8_t s = rig.pc.in(port::inputStatus1);
        if ((s & status::displayDisabled) && !(previous & status::displayDisabled)) {
            ++c.blankingEdges;
            if (rig.pc.beamLine() >= rig.pc.timing().visibleLines) ++c.edgesDuringVerticalBlank;
        }
        if (s & status::verticalRetrace) {
            ++c.retraceReads;
            if (!inRetrace) ++c.retracePulses;
            inRetrace = true;
        } else if (inRetrace) {
            break;
        }
        previous = s;
    }
    return c;
}

struct ModeCase {
    VideoMode mode;
    int visibleLines;
    double framesPerSecond;
};

class ScanoutModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ScanoutModes, StatusPortPatternAndFrameRate) {
    const ModeCase m = GetParam();
    Rig rig(m.mode);
    const StatusCounts c = sampleFrame(rig);
    EXPECT_EQ(c.retracePulses, 1);
    // Two lines of retrace at 1 us a read: some 60 reads.
    EXPECT_GT(c.retraceReads, 55);
    EXPECT_LT(c.retraceReads, 66);
    EXPECT_EQ(c.blankingEdges, m.visibleLines);
    EXPECT_EQ(c.edgesDuringVerticalBlank, 0);

    // Frames per virtual second.
    const uint64_t start = rig.pc.nowNs();
    const uint64_t firstFrame = rig.pc.framesCompleted();
    for (int i = 0; i < 700; ++i) retraceWait(rig.services);
    const double seconds = static_cast<double>(rig.pc.nowNs() - start) / 1e9;
    EXPECT_NEAR((rig.pc.framesCompleted() - firstFrame) / seconds, m.framesPerSecond, 0.01);
    EXPECT_NEAR(rig.pc.timing().framesPerSecond(), m.framesPerSecond, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Modes, ScanoutModes,
                         ::testing::Values(ModeCase{VideoMode::Vga320x200x256, 400, 70.09},
                                           ModeCase{VideoMode::Text80x25, 400, 70.09},
                                           ModeCase{VideoMode::Cga320x200x4, 400, 70.09},
                                           ModeCase{VideoMode::Vga640x480x16, 480, 59.94}));

TEST(Scanout, PictureShowsFramebufferBorderAndMidFrameDacChanges) {
    Rig rig(VideoMode::Vga320x200x256);
    rig.host.keepPictures = true;
    for (int x = 0; x < 320; ++x) rig.vram()[100 * 320 + x] = 7;
    rig.vram()[0] = 15;
    // Entry 0 turns red once the beam is past line 200 of the next frame.
    retraceWait(rig.services);
    while (rig.pc.beamLine() != 200) rig.pc.in(port::inputStatus1);
    setDacEntry(rig.services, 0, 63, 0, 0);
    retraceWait(rig.services);
    ASSERT_TRUE(rig.host.lastPicture);
    const Picture& p = *rig.host.lastPicture;
    EXPECT_EQ(p.width, 328);
    EXPECT_EQ(p.height, 415);
    EXPECT_EQ(p.visibleAt(0, 0), packRgb6(63, 63, 63));    // colour 15
    EXPECT_EQ(p.visibleAt(5, 200), packRgb6(42, 42, 42));  // row 100, colour 7, scanned twice
    EXPECT_EQ(p.visibleAt(5, 201), packRgb6(42, 42, 42));
    EXPECT_EQ(p.visibleAt(5, 10), packRgb6(0, 0, 0));      // before the change
    EXPECT_EQ(p.visibleAt(5, 300), packRgb6(63, 0, 0));    // after it
    EXPECT_EQ(p.at(0, 0), packRgb6(0, 0, 0));              // top border, before the change
    EXPECT_EQ(p.at(0, p.height - 1), packRgb6(63, 0, 0));  // bottom border shows entry 0
}

TEST(Scanout, RowOffsetZeroRepeatsRowZeroOnEveryLine) {
    Rig rig(VideoMode::Vga320x200x256);
    rig.host.keepPictures = true;
    rig.pc.out(port::crtcIndex, 0x13);
    rig.pc.out(port::crtcData, 0);
    rig.vram()[3] = 1;
    retraceWait(rig.services);
    retraceWait(rig.services);
    const Picture& p = *rig.host.lastPicture;
    for (int line : {0, 1, 150, 399}) EXPECT_EQ(p.visibleAt(3, line), packRgb6(0, 0, 42)) << line;
}

// The second scan of a row is taken from the first only when nothing it shows has
// changed between the two lines; the picture's version goes up exactly when a frame
// differs from the one composed before it, and a line's version exactly when the line
// does.
TEST(Scanout, SecondScanOfARowAndThePictureVersionFollowEveryChange) {
    Rig rig(VideoMode::Vga320x200x256);
    rig.host.keepPictures = true;
    retraceWait(rig.services);
    retraceWait(rig.services);
    uint64_t version = rig.host.lastPicture->version;
    const Picture unchanged = *rig.host.lastPicture;
    retraceWait(rig.services);
    EXPECT_EQ(rig.host.lastPicture->version, version);  // nothing changed
    EXPECT_EQ(rig.host.lastPicture->lineVersions, unchanged.lineVersions);
    Picture before;

    const struct {
        const char* what;
        void (*change)(Rig&);
        Rgb6 line100, line101;  // pixel 9 of row 50's two scans
    } changes[] = {
        {"a byte of row 50", [](Rig& r) { r.vram()[50 * 320 + 9] = 12; }, packRgb6(0, 0, 0),
         packRgb6(63, 21, 21)},
        {"a DAC entry", [](Rig& r) { setDacEntry(r.services, 12, 0, 63, 0); }, packRgb6(63, 21, 21),
         packRgb6(0, 63, 0)},
        {"the row offset",
         [](Rig& r) {
             r.pc.out(port::crtcIndex, 0x13);
             r.pc.out(port::crtcData, 20);  // line 101 now shows row 25
         },
         packRgb6(0, 63, 0), packRgb6(0, 0, 0)},
    };
    for (const auto& c : changes) {
        retraceWait(rig.services);
        before = *rig.host.lastPicture;
        // Line 100 is composed as the beam enters it: the change comes after it.
        while (rig.pc.beamLine() != 100) rig.pc.in(port::inputStatus1);
        c.change(rig);
        retraceWait(rig.services);
        const Picture& p = *rig.host.lastPicture;
        EXPECT_GT(p.version, version) << c.what;
        ASSERT_EQ(p.lineVersions.size(), static_cast<std::size_t>(p.height));
        for (int y = 0; y < p.height; ++y) {
            const auto row = static_cast<std::size_t>(y) * p.width;
            const bool differs =
                !std::equal(&p.pixels[row], &p.pixels[row] + p.width, &before.pixels[row]);
            EXPECT_EQ(p.lineVersions[y], differs ? p.version : before.lineVersions[y])
                << c.what << ", line " << y;
        }
        version = p.version;
        EXPECT_EQ(p.visibleAt(9, 100), c.line100) << c.what;
        EXPECT_EQ(p.visibleAt(9, 101), c.line101) << c.what;
    }
}

TEST(Dac, PortsAutoIncrementAndMaskToSixBits) {
    Rig rig(VideoMode::Vga320x200x256);
    rig.pc.out(port::dacWriteIndex, 255);
    for (uint8_t v : {0xFF, 1, 2, 3, 4, 5}) rig.pc.out(port::dacData, v);
    EXPECT_EQ(rig.pc.dac()[255].red, 63);
    EXPECT_EQ(rig.pc.dac()[0].blue, 5);  // wrapped from 255 to 0
    EXPECT_EQ(rig.pc.in(port::dacReadIndex), 0);
    rig.pc.out(port::dacReadIndex, 255);
    EXPECT_EQ(rig.pc.in(port::dacReadIndex), 3);
    EXPECT_EQ(rig.pc.in(port::dacData), 63);
    rig.pc.in(port::dacData);
    rig.pc.in(port::dacData);
    EXPECT_EQ(rig.pc.in(port::dacData), 3);  // entry 0's red
}

// Every access costs a bus cycle, answered or not; a port that no chip answers reads
// FFh, takes writes without effect, and is counted.
TEST(Ports, UnknownPortsReadAsAnEmptyBusAndAreCounted) {
    Rig rig(VideoMode::Vga320x200x256);
    const uint64_t before = rig.pc.nowNs();
    EXPECT_EQ(rig.pc.in(0x3C0), 0xFF);  // the attribute controller: not emulated
    rig.pc.out(0x61, 0x03);             // the speaker gate
    rig.pc.out(port::inputStatus1, 0);  // read-only here
    EXPECT_EQ(rig.pc.unknownPortAccesses(), 3u);
    EXPECT_EQ(rig.pc.nowNs() - before, 3 * cost::portAccessNs);
    rig.pc.out(port::dacPixelMask, 0x0F);  // a known port whose value is fixed
    EXPECT_EQ(rig.pc.in(port::dacPixelMask), 0xFF);
    EXPECT_EQ(rig.pc.unknownPortAccesses(), 3u);
}

TEST(Dac, DefaultPalettesFollowTheirRules) {
    Rig rig(VideoMode::Vga320x200x256);
    auto is = [&](int i, int r, int g, int b) {
        const DacEntry& e = rig.pc.dac()[i];
        EXPECT_EQ(e.red, r) << i;
        EXPECT_EQ(e.green, g) << i;
        EXPECT_EQ(e.blue, b) << i;
    };
    is(0, 0, 0, 0);
    is(6, 42, 21, 0);
    is(9, 21, 21, 63);
    is(16, 0, 0, 0);
    is(24, 28, 28, 28);
    is(31, 63, 63, 63);
    is(32, 0, 0, 63);
    is(33, 16, 0, 63);
    is(36, 63, 0, 63);
    is(40, 63, 0, 0);
    is(44, 63, 63, 0);
    is(104, 0, 0, 28);
    is(247, 11, 12, 16);
    is(248, 0, 0, 0);
    rig.pc.setMode(VideoMode::Text80x25);
    is(1, 0, 0, 42);
    is(7, 42, 42, 42);
    is(20, 42, 21, 0);
    is(56, 21, 21, 21);
    is(63, 63, 63, 63);
    rig.pc.setMode(VideoMode::Cga320x200x4);
    is(0x13, 21, 63, 63);
    is(0x15, 63, 21, 63);
    is(0x17, 63, 63, 63);
}

TEST(Dac, EightBitExpansionMatchesTheFormulaForAllSixtyFourValues) {
    for (int v = 0; v < 64; ++v) {
        const long double exact = v * 255.0L / 63.0L;
        EXPECT_EQ(expand6to8(static_cast<uint8_t>(v)), static_cast<int>(exact + 0.5L)) << v;
    }
}

}  // namespace
}  // namespace retrace
