// The beam: status-port pattern, frame rates, and pictures composed line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pc/costs.h"
#include "pc/scanout.h"
#include "runtime/pacing.h"
#include "runtime/palette.h"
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

// A row that runs past the 64 KiB the mode addresses goes on at its start.
TEST(Scanout, RowPastTheEndOfTheModesMemoryWrapsToItsStart) {
    Rig rig(VideoMode::Vga320x200x256);
    rig.host.keepPictures = true;
    rig.pc.out(port::crtcIndex, 0x13);
    rig.pc.out(port::crtcData, 255);  // 2040 bytes a row: row 32 starts at FF00h
    rig.vram()[0] = 15;
    rig.vram()[0x10000] = 4;
    for (int frame = 0; frame < 3; ++frame) retraceWait(rig.services);
    const Picture& p = *rig.host.lastPicture;
    EXPECT_EQ(p.visibleAt(256, 64), packRgb6(63, 63, 63));
    EXPECT_EQ(p.visibleAt(256, 65), packRgb6(63, 63, 63));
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

// A mode set drops the picture under way; what its lines already showed still counts
// as a change in the next picture handed over.
TEST(Scanout, ChangesOfAPictureDroppedByAModeSetCountInTheNext) {
    Rig rig(VideoMode::Vga320x200x256);
    rig.host.keepPictures = true;
    retraceWait(rig.services);
    retraceWait(rig.services);
    const uint64_t version = rig.host.lastPicture->version;
    // Rows 0 to 39 change, and the beam has drawn them when the mode is set again.
    std::fill_n(rig.vram(), 40 * 320, 9);
    while (rig.pc.beamLine() != 100) rig.pc.in(port::inputStatus1);
    rig.pc.setMode(VideoMode::Vga320x200x256);
    std::fill_n(rig.vram(), 40 * 320, 9);
    retraceWait(rig.services);
    const Picture& p = *rig.host.lastPicture;
    EXPECT_EQ(p.version, version + 1);
    EXPECT_EQ(p.lineVersions[static_cast<std::size_t>(p.borderTop)], p.version);
    EXPECT_EQ(p.visibleAt(0, 0), packRgb6(21, 21, 63));  // colour 9
}

// A picture's lines flagged as repeating the line above do: checked on every picture
// handed over, against changes that fall between the two scans of a row, under lines
// that were not composed again, and across mode sets.
struct MidFrameStep {
    int line;  // the beam line of the next frame to act on, or -1: before its picture
    std::function<void(Rig&)> action;
};

void patternRows(Rig& rig) {
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) rig.vram()[y * 320 + x] = static_cast<uint8_t>(x + 3 * y);
    }
}

// Checks that every line of `p` flagged as repeating the line above does. Returns the
// visible lines flagged.
std::vector<int> checkRepeatedLines(const Picture& p, const std::string& what) {
    EXPECT_EQ(p.repeatsLineAbove.size(), static_cast<std::size_t>(p.height)) << what;
    std::vector<int> flagged;
    for (int y = 0; y < p.height && y < static_cast<int>(p.repeatsLineAbove.size()); ++y) {
        if (!p.repeatsLineAbove[y]) continue;
        const int visibleLine = y - p.borderTop;
        if (visibleLine >= 0 && visibleLine < 400) flagged.push_back(visibleLine);
        const Rgb6* line = &p.pixels[static_cast<std::size_t>(y) * p.width];
        EXPECT_TRUE(y > 0 && std::equal(line, line + p.width, line - p.width))
            << what << ": line " << y << " is flagged but differs from the one above";
    }
    return flagged;
}

void runToLine(Rig& rig, int line) {
    while (rig.pc.beamLine() != line) rig.pc.in(port::inputStatus1);
}

// Runs the next frame with `steps`, and checks its picture's flags.
std::vector<int> frameWith(Rig& rig, const std::vector<MidFrameStep>& steps,
                           const std::string& what) {
    for (const MidFrameStep& step : steps) {
        if (step.line >= 0) runToLine(rig, step.line);
        step.action(rig);
    }
    retraceWait(rig.services);
    return checkRepeatedLines(*rig.host.lastPicture, what);
}

TEST(Scanout, LinesFlaggedAsRepeatingTheLineAboveDo) {
    const auto fillRow50 = [](Rig& r) { std::fill_n(r.vram() + 50 * 320, 320, 9); };
    const auto rowOffset = [](int units) {
        return [units](Rig& r) {
            r.pc.out(port::crtcIndex, 0x13);
            r.pc.out(port::crtcData, static_cast<uint8_t>(units));
        };
    };
    const struct {
        const char* what;
        std::vector<std::vector<MidFrameStep>> frames;
    } cases[] = {
        {"row bytes changed between the two scans of a row", {{{100, fillRow50}}}},
        // Line 101 is as it was while line 100 changed.
        {"a line not composed again under one that changed",
         {{{-1, fillRow50}, {100, patternRows}}}},
        {"the DAC changed between the two scans",
         {{{100, [](Rig& r) { setDacEntry(r.services, 150, 63, 0, 0); }}}}},
        {"the row offset changed between the two scans",
         {{{100, rowOffset(20)}}, {{-1, rowOffset(40)}}, {{-1, rowOffset(0)}}}},
        {"a mode set mid-frame",
         {{{100,
            [](Rig& r) {
                r.pc.setMode(VideoMode::Vga320x200x256);
                patternRows(r);
            }}}}},
        {"the text mode and back",
         {{{-1, [](Rig& r) { r.pc.setMode(VideoMode::Text80x25); }}},
          {{-1,
            [](Rig& r) {
                r.pc.setMode(VideoMode::Vga320x200x256);
                patternRows(r);
            }}}}},
    };
    std::vector<int> oddLines;
    for (int line = 1; line < 400; line += 2) oddLines.push_back(line);
    for (const auto& c : cases) {
        Rig rig(VideoMode::Vga320x200x256);
        rig.host.keepPictures = true;
        patternRows(rig);
        retraceWait(rig.services);  // the picture under way was not asked for
        // The common case, composed and then left as it was: every second scan flagged.
        EXPECT_EQ(frameWith(rig, {}, c.what), oddLines) << c.what;
        EXPECT_EQ(frameWith(rig, {}, c.what), oddLines) << c.what;
        for (const auto& steps : c.frames) frameWith(rig, steps, c.what);
        frameWith(rig, {}, c.what);
        frameWith(rig, {}, c.what);
    }
}

// A picture composed from the last one, line by line where the sources changed, is
// the picture composed from nothing, in every mode: through changes of video memory,
// the DAC and the row offset, before a frame and between lines, and frames with none.
// A line's version changes exactly when the line does.
TEST(Scanout, PictureComposedFromTheLastEqualsOneComposedAnew) {
    constexpr int kFrames = 9;
    const auto change = [](Rig& r, int frame) {
        // Some frames change nothing; some, in the 256-colour mode, only bytes of rows
        // below line 150 (row 75), whose lines the beam then passes in one go; the others
        // some bytes everywhere, and a DAC entry or the row offset at line 150.
        if (frame % 4 == 3) return;
        if (frame % 4 == 2) {
            runToLine(r, 150);
            if (r.pc.mode() == VideoMode::Vga320x200x256) {
                for (int i = 80 * 320 + frame * 29; i < 64000; i += 509) r.vram()[i] ^= 0x0F;
            }
            return;
        }
        for (int i = frame * 131; i < 0x10000; i += 997) r.vram()[i] ^= 0x55;
        runToLine(r, 150);
        if (frame % 2) {
            setDacEntry(r.services, static_cast<uint8_t>(frame * 37 % 64), 63, 0, 21);
        } else {
            r.pc.out(port::crtcIndex, 0x13);
            r.pc.out(port::crtcData, static_cast<uint8_t>(frame == 4 ? 20 : 40));
        }
        for (int i = frame * 17; i < 0x10000; i += 1013) ++r.vram()[i];
    };
    for (VideoMode mode : {VideoMode::Vga320x200x256, VideoMode::Text80x25, VideoMode::Cga320x200x4,
                           VideoMode::Vga640x480x16}) {
        const std::string what = "mode " + std::to_string(static_cast<int>(mode));
        // The first rig composes every frame; each of the others only frame n of them.
        std::vector<std::unique_ptr<Rig>> rigs;
        for (int n = 0; n <= kFrames; ++n) {
            rigs.push_back(std::make_unique<Rig>(mode));
            for (int i = 0; i < 0x10000; ++i) rigs.back()->vram()[i] = static_cast<uint8_t>(i * 7);
        }
        const uint64_t firstFrame = rigs[0]->pc.framesCompleted() + 2;
        rigs[0]->host.keepPictures = true;
        for (int n = 1; n <= kFrames; ++n) rigs[n]->host.pictureFrame = firstFrame + n;
        std::optional<Picture> last;
        for (int frame = 0; frame <= kFrames + 1; ++frame) {
            for (auto& rig : rigs) {
                change(*rig, frame);
                retraceWait(rig->services);
            }
            if (frame < 2) {
                last = rigs[0]->host.lastPicture;
                continue;
            }
            const int n = frame - 1;
            ASSERT_EQ(rigs[n]->host.lastPicture->frameNumber, firstFrame + n) << what;
            const Picture& p = *rigs[0]->host.lastPicture;
            const Picture& anew = *rigs[n]->host.lastPicture;
            EXPECT_EQ(p.pixels, anew.pixels) << what << ", frame " << frame;
            checkRepeatedLines(p, what);
            for (int y = 0; y < p.height; ++y) {
                const auto row = static_cast<std::size_t>(y) * p.width;
                const bool differs =
                    !std::equal(&p.pixels[row], &p.pixels[row] + p.width, &last->pixels[row]);
                EXPECT_EQ(p.lineVersions[y], differs ? p.version : last->lineVersions[y])
                    << what << ", frame " << frame << ", line " << y;
            }
            if (frame % 4 == 3) {  // the second frame with no change
                EXPECT_EQ(p.version, last->version) << what << ", frame " << frame;
            }
            last = p;
        }
    }
}

// A byte changed to another DAC entry of the same colour changes no pixel.
// Every way the processor has of looking up a run of pixels gives each byte's colour,
// and tells alike whether any pixel changed, whatever the palette and the bytes.
TEST(Scanout, ColourLookUpsAlikeOnEveryPath) {
    std::mt19937 random(28);
    std::array<Rgb6, 256> colours{};
    for (int round = 0; round < 20; ++round) {
        for (Rgb6& c : colours) c = packRgb6(random() % 64, random() % 64, random() % 64);
        ColourPlanes planes;
        planes.build(colours);
        std::vector<uint8_t> bytes(320);
        for (std::size_t x = 0; x < bytes.size(); ++x)
            bytes[x] = static_cast<uint8_t>(round == 0 ? x : random());
        for (const LookUpPath path : lookUpPathsHere()) {
            std::vector<Rgb6> out(320, 0xFFFFFFFF);
            EXPECT_TRUE(lookUpColours(path, out.data(), bytes.data(), 320, colours, planes, true));
            for (std::size_t x = 0; x < 320; ++x)
                ASSERT_EQ(out[x], colours[bytes[x]]) << x << " by path " << static_cast<int>(path);
            EXPECT_FALSE(lookUpColours(path, out.data(), bytes.data(), 320, colours, planes, true));
            out[319 - round] ^= 1;  // one pixel off: found again
            EXPECT_TRUE(lookUpColours(path, out.data(), bytes.data(), 320, colours, planes, true));
        }
    }
}

TEST(Scanout, ByteOfTheSameColourChangesNoLine) {
    Rig rig(VideoMode::Vga320x200x256);
    rig.host.keepPictures = true;
    retraceWait(rig.services);
    retraceWait(rig.services);
    const Picture before = *rig.host.lastPicture;
    std::fill_n(rig.vram() + 50 * 320, 320, 248);  // black, as entry 0 is
    retraceWait(rig.services);
    EXPECT_EQ(rig.host.lastPicture->version, before.version);
    EXPECT_EQ(rig.host.lastPicture->lineVersions, before.lineVersions);
    EXPECT_EQ(rig.host.lastPicture->pixels, before.pixels);
}

// The picture handed to frameEnded stays as it was, where it was, until the host next
// asks for a picture: through frames not composed, with video memory, the DAC, the
// row offset and the mode all changing, mid-frame and between frames.
class KeepingHost : public HostLink {
  public:
    bool wantsPicture(uint64_t frameNumber) override {
        checkKept();
        const bool yes = frameNumber % 3 == 0;
        if (yes) kept = nullptr;
        return yes;
    }
    void frameEnded(uint64_t, const Picture* picture, Pc&) override {
        checkKept();
        if (!picture) return;
        kept = picture;
        copy = *picture;
        keptPixels = picture->pixels.data();
        ++pictures;
    }
    void checkKept() {
        if (!kept) return;
        ++checks;
        EXPECT_EQ(kept->pixels.data(), keptPixels);
        EXPECT_EQ(kept->pixels, copy.pixels);
        EXPECT_EQ(kept->lineVersions, copy.lineVersions);
        EXPECT_EQ(kept->repeatsLineAbove, copy.repeatsLineAbove);
        EXPECT_EQ(kept->version, copy.version);
        EXPECT_EQ(kept->frameNumber, copy.frameNumber);
        EXPECT_EQ(kept->mode, copy.mode);
        EXPECT_EQ(kept->width, copy.width);
        EXPECT_EQ(kept->height, copy.height);
    }
    const Picture* kept = nullptr;
    Picture copy;
    const Rgb6* keptPixels = nullptr;
    int pictures = 0;
    int checks = 0;
};

TEST(Scanout, HandedPictureStaysUntilTheHostAsksForTheNext) {
    KeepingHost host;
    Pc pc(host, 12 * 3600.0);
    const auto toLine = [&](int line) {
        while (pc.beamLine() != line) pc.in(port::inputStatus1);
        host.checkKept();
    };
    const VideoMode modes[] = {VideoMode::Vga320x200x256, VideoMode::Text80x25,
                               VideoMode::Vga640x480x16, VideoMode::Cga320x200x4};
    for (int frame = 0; frame < 40; ++frame) {
        toLine(50);
        for (int i = 0; i < 64000; i += 7) pc.videoMemory()[i] = static_cast<uint8_t>(frame + i);
        toLine(120);
        pc.out(port::dacWriteIndex, static_cast<uint8_t>(frame));
        for (int i = 0; i < 3; ++i) pc.out(port::dacData, static_cast<uint8_t>(frame + i));
        toLine(121);
        pc.out(port::crtcIndex, 0x13);
        pc.out(port::crtcData, static_cast<uint8_t>(frame % 2 ? 40 : 20));
        toLine(300);
        if (frame % 4 == 1) pc.setMode(modes[(frame / 4) % 4]);  // mid-frame
        const uint64_t frames = pc.framesCompleted();
        while (pc.framesCompleted() == frames) pc.in(port::inputStatus1);
        host.checkKept();
        if (frame % 4 == 3) pc.setMode(modes[(frame / 4 + 1) % 4]);  // between frames
    }
    EXPECT_GT(host.pictures, 8);
    EXPECT_GT(host.checks, 100);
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
