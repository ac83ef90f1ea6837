// The x-ray view and the frame record under it: the strip tells what the guided
// tour's beam tables tell of the same frame, the swatches are the DAC, the budget is
// the frame's virtual time, and recording changes nothing of the run.
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/sequence.h"
#include "host/xray_view.h"
#include "tests/support/rig.h"
#include "tests/support/run_program.h"

namespace retrace {
namespace {

using host::RgbImage;
using host::XrayFrame;

// One frame of a screen run alone, as `--screen NAME` runs it, recorded from the
// screen's first frame on: frame `frame` counts from the screen's enter.
struct RecordedFrame {
    FrameRecord record;
    DacPalette dac{};
    uint64_t endNs = 0;
    Picture picture;
};

RecordedFrame recordScreenFrame(const std::string& screen, uint64_t frame, bool record = true) {
    testing::Rig rig(VideoMode::Text80x25);
    RecordedFrame out;
    rig.host.keepPictures = true;
    if (record) rig.pc.recordFrames(true);
    // The run ends at the frame asked for, once it is kept.
    rig.host.onEnter = [&](std::string_view name, uint64_t f) {
        if (name != screen) return;
        rig.host.atFrame.emplace(f + frame, [&](Pc& pc) {
            if (pc.lastFrameRecord()) out.record = *pc.lastFrameRecord();
            out.dac = pc.dac();
            out.endNs = pc.nowNs();
            throw QuitRequest{0};
        });
    };
    try {
        runDemo(rig.demo, SequenceOptions{screen, "", 1});
    } catch (const QuitRequest&) {
    }
    out.picture = *rig.host.lastPicture;
    return out;
}

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
Rgb at(const RgbImage& img, int x, int y) {
    const uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
    return {p[0], p[1], p[2]};
}

// The strip's kinds as the panel shows them, by colour.
std::string kindShown(Rgb c) {
    if (c == Rgb{60, 200, 90}) return "DAC writes";
    if (c == Rgb{230, 150, 42}) return "other port writes";
    if (c == Rgb{220, 70, 100}) return "drawing";
    if (c == Rgb{90, 90, 110}) return "waiting";
    if (c == Rgb{0, 0, 0}) return "idle";
    return "?";
}

std::vector<std::vector<std::string>> csvRows(const std::string& file, const std::string& screen) {
    std::ifstream in(std::string(RETRACE_SOURCE_DIR) + "/docs/screens/csv/" + file);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, ',')) cells.push_back(cell);
        if (screen.empty() || cells.at(0) == screen) rows.push_back(cells);
    }
    return rows;
}

// Each run of lines that the tour lists for the frame is a run of rows of that kind in
// the strip, in the beam's order from the frame's retrace.
void expectStripIsTheTours(const RgbImage& panel, const std::string& slug, int frame) {
    const auto runs = csvRows("beam-lines.csv", slug);
    ASSERT_FALSE(runs.empty()) << slug;
    int n = 0;
    for (const auto& run : runs) {
        ASSERT_EQ(std::stoi(run[1]), frame);
        const int lines = std::stoi(run[4]);
        for (int k = 0; k < lines; ++k, ++n) {
            ASSERT_EQ(kindShown(at(panel, 9, 24 + n)), run[5])
                << slug << ": the strip's row " << n << " (beam line " << std::stoi(run[2]) + k
                << ")";
        }
    }
    EXPECT_EQ(n, 449);
}

TEST(Xray, TheBarsFrameStripIsTheToursBeamTimingAndItsBudgetTheFrame) {
    const RecordedFrame f = recordScreenFrame("runHiddenPart", 80);
    const FrameRecord& r = f.record;
    ASSERT_TRUE(r.whole);
    // A frame of the text mode: 449 lines of 900 dots at 28.322 MHz.
    EXPECT_TRUE(r.durationNs() == 14268060 || r.durationNs() == 14268061) << r.durationNs();
    EXPECT_EQ(r.workNs + r.waitNs, r.durationNs());
    uint64_t lineSum = 0;
    for (const LineRecord& l : r.lines) lineSum += l.workNs + l.waitNs;
    EXPECT_EQ(lineSum, r.durationNs());
    // 381 steps of four port writes, and nothing else (the typed keys are the BIOS's).
    EXPECT_EQ(r.workNs, 381u * 4000);

    XrayFrame view{&r, &f.dac, 80, "runHiddenPart", 80, nullptr};
    const RgbImage panel = host::drawXrayPanel(view, 1);
    ASSERT_EQ(panel.width, 416);
    ASSERT_EQ(panel.height, 480);
    expectStripIsTheTours(panel, "hidden-part", 80);
    // The colour each step gave DAC entry 0 is the one the strip shows beside the line
    // it was written on.
    const auto steps = csvRows("hidden-part-beam.csv", "");
    ASSERT_EQ(steps.size(), 381u);
    const int firstVisibleRow = 449 - 412;
    for (const auto& s : steps) {
        const int writtenOn = std::stoi(s[2]) - 1;
        const Rgb want{expand6to8(static_cast<uint8_t>(std::stoi(s[3]))),
                       expand6to8(static_cast<uint8_t>(std::stoi(s[4]))),
                       expand6to8(static_cast<uint8_t>(std::stoi(s[5])))};
        ASSERT_EQ(at(panel, 120, 24 + firstVisibleRow + writtenOn), want) << "step " << s[0];
    }
    // The budget bar: 1.524 ms of work in orange, the 12.74 ms of waits in grey.
    int orange = 0, grey = 0;
    for (int x = 140; x < 140 + 256; ++x) {
        const Rgb c = at(panel, x, 65);
        orange += c == Rgb{208, 128, 32};
        grey += c == Rgb{90, 90, 110};
    }
    EXPECT_EQ(orange, 27);
    EXPECT_EQ(grey, 228);
}

TEST(Xray, AnOrdinaryFrameStripIsTheToursAndTheSwatchesAreTheDac) {
    const RecordedFrame f = recordScreenFrame("runSphereMapping", 900);
    const FrameRecord& r = f.record;
    ASSERT_TRUE(r.whole);
    EXPECT_EQ(r.workNs + r.waitNs, r.durationNs());
    XrayFrame view{&r, &f.dac, 900, "runSphereMapping", 900, nullptr};
    const RgbImage panel = host::drawXrayPanel(view, 1);
    expectStripIsTheTours(panel, "sphere-mapping", 900);
    // Every swatch is its DAC entry as the frame ended; none is framed, as the fade is
    // over and nothing wrote the DAC.
    for (int e = 0; e < 256; ++e) {
        const int x = 140 + e % 16 * 16, y = 112 + e / 16 * 16;
        const DacEntry& d = f.dac[static_cast<std::size_t>(e)];
        ASSERT_EQ(at(panel, x + 8, y + 8),
                  (Rgb{expand6to8(d.red), expand6to8(d.green), expand6to8(d.blue)}))
            << "entry " << e;
        ASSERT_NE(at(panel, x, y), (Rgb{255, 255, 255})) << "entry " << e;
    }
    // At scale 2 the panel is the same, each pixel four.
    const RgbImage big = host::drawXrayPanel(view, 2);
    ASSERT_EQ(big.width, 832);
    EXPECT_EQ(at(big, 2 * 148 + 1, 2 * 120 + 1), at(panel, 148, 120));
}

TEST(Xray, WrittenEntriesAreFramedInWhite) {
    const RecordedFrame f = recordScreenFrame("runHiddenPart", 80);
    XrayFrame view{&f.record, &f.dac, 80, "runHiddenPart", 80, nullptr};
    const RgbImage panel = host::drawXrayPanel(view, 1);
    for (int e = 0; e < 256; ++e) {
        const int x = 140 + e % 16 * 16, y = 112 + e / 16 * 16;
        EXPECT_EQ(at(panel, x, y) == (Rgb{255, 255, 255}), e == 0) << "entry " << e;
    }
}

TEST(Xray, RecordingChangesNothingOfTheRun) {
    const RecordedFrame with = recordScreenFrame("runHiddenPart", 300, true);
    const RecordedFrame without = recordScreenFrame("runHiddenPart", 300, false);
    EXPECT_EQ(with.endNs, without.endNs);
    EXPECT_EQ(with.picture.pixels, without.picture.pixels);
    EXPECT_EQ(without.record.frameNumber, 0u);  // nothing recorded
}

// --- --xray on the command line -----------------------------------------------------

struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
Png readPng(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Png p;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return {};
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    return p;
}

TEST(Xray, DumpsShowThePanelBesideThePictureAndAreTheSameEveryRun) {
    const auto dir = testing::scratchDir("xray-dumps");
    const std::string common =
        "--headless --quiet --clock 12:00:00.00 --screen sphere --frames 41 --dump-frames 40 ";
    for (const char* run : {"a", "b"}) {
        const auto r = testing::runRetrace(
            common + "--xray --aspect 4:3 --dump-png '" + (dir / run).string() + "'",
            std::string("xray-") + run);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const auto plain = testing::runRetrace(
        common + "--aspect 4:3 --dump-png '" + (dir / "plain").string() + "'", "xray-plain");
    ASSERT_EQ(plain.status, 0) << plain.err;
    const Png a = readPng(dir / "a" / "frame-000040.png");
    const Png b = readPng(dir / "b" / "frame-000040.png");
    const Png p = readPng(dir / "plain" / "frame-000040.png");
    // 1280x960 at 4:3, and the panel at twice its size beside it.
    ASSERT_EQ(a.width, 1280 + 832);
    ASSERT_EQ(a.height, 960);
    EXPECT_TRUE(a.rgb == b.rgb);
    ASSERT_EQ(p.width, 1280);
    for (int y = 0; y < 960; ++y) {
        ASSERT_TRUE(
            std::equal(&p.rgb[y * 1280 * 3], &p.rgb[(y + 1) * 1280 * 3], &a.rgb[y * a.width * 3]))
            << "row " << y;
    }
}

TEST(Xray, VideosAndContactSheetsCarryThePanelAndAreTheSameEveryRun) {
    const auto dir = testing::scratchDir("xray-video");
    const std::string common = "--headless --quiet --clock 12:00:00.00 --screen hidden ";
    std::string videos[2], sheets[2];
    for (int run = 0; run < 2; ++run) {
        const std::string n = std::to_string(run);
        const auto v = testing::runRetrace(
            common + "--frames 20 --xray --video '" + (dir / ("v" + n + ".y4m")).string() + "'",
            "xray-video-" + n);
        ASSERT_EQ(v.status, 0) << v.err;
        videos[run] = testing::readFile(dir / ("v" + n + ".y4m"));
        const auto c = testing::runRetrace(common + "--frames 20 --xray --contact-sheet '" +
                                               (dir / ("s" + n + ".png")).string() + "'",
                                           "xray-sheet-" + n);
        ASSERT_EQ(c.status, 0) << c.err;
        sheets[run] = testing::readFile(dir / ("s" + n + ".png"));
    }
    // The 4:3 picture, 1280x960, and the panel at twice its size beside it.
    EXPECT_EQ(videos[0].substr(0, videos[0].find('\n')).rfind("YUV4MPEG2 W2112 H960 ", 0), 0u)
        << videos[0].substr(0, 60);
    EXPECT_TRUE(videos[0] == videos[1]);
    EXPECT_TRUE(sheets[0] == sheets[1]);
    const auto plain = testing::runRetrace(
        common + "--frames 20 --contact-sheet '" + (dir / "plain.png").string() + "'",
        "xray-sheet-plain");
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Each thumbnail has the panel beside it at half its size: 208 pixels more.
    const Png withPanel = readPng(dir / "s0.png"), without = readPng(dir / "plain.png");
    EXPECT_EQ(withPanel.width, without.width + 208);
    EXPECT_EQ(withPanel.height, without.height);
}

}  // namespace
}  // namespace retrace
