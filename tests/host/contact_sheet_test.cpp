// The contact sheet: which frame stands for a screen, and the sheet of a whole run.
#include <gtest/gtest.h>

#include "host/contact_sheet.h"
#include "tests/support/rig.h"
#include "tests/support/run_program.h"

namespace retrace::host {
namespace {

using retrace::testing::readFile;
using retrace::testing::runRetrace;
using retrace::testing::scratchDir;

// A picture of one colour that tells the frame it belongs to.
Picture frameMarked(uint64_t frame) {
    Picture p;
    p.width = 40;
    p.height = 30;
    p.frameNumber = frame;
    p.pixels.assign(40 * 30, packRgb6(static_cast<uint8_t>(frame % 64),
                                      static_cast<uint8_t>(frame / 64 % 64), 7));
    return p;
}

TEST(ContactSheet, EachScreenShowsTheFrameNearestItsMiddle) {
    retrace::testing::Rig rig;
    ContactSheetSink sink(scratchDir("sheet-unit") / "sheet.png", false, true);
    uint64_t frame = 0;
    const auto run = [&](uint64_t frames) {
        for (uint64_t i = 0; i < frames; ++i) {
            ++frame;
            const Picture p = frameMarked(frame);
            sink.frameEnded(frame, sink.wantsPicture(frame) ? &p : nullptr, rig.pc);
        }
    };
    run(5);
    sink.screenEntered("long", frame);  // frames 6..205: the middle is frame 105
    run(200);
    sink.screenLeft("long", frame);
    sink.screenEntered("instant", frame);  // no frame of its own: it gets the next one
    sink.screenLeft("instant", frame);
    sink.screenEntered("long", frame);  // frames 206..217, the rest of the run
    run(12);
    sink.finish(frame);

    const RgbImage sheet = sink.sheet();
    const auto colourAt = [&](int index) {
        const int left = 8 + index * (kThumbWidth + 8) + kThumbWidth / 2;
        const uint8_t* p =
            &sheet.rgb[(static_cast<std::size_t>(8 + kThumbHeight / 2) * sheet.width + left) * 3];
        return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
    };
    // Candidates lie at 1, 2, 3, 4, 6, ... 96, 128 frames after the enter.
    EXPECT_EQ(colourAt(0), toRgb8(frameMarked(5 + 96).pixels[0]));
    EXPECT_EQ(colourAt(1), toRgb8(frameMarked(206).pixels[0]));
    EXPECT_EQ(colourAt(2), toRgb8(frameMarked(205 + 6).pixels[0]));
    EXPECT_EQ(sheet.width, 8 + 3 * (kThumbWidth + 8));
}

TEST(ContactSheet, LabelsAreDrawnInTheAdaptersFont) {
    RgbImage image;
    image.width = 40;
    image.height = 10;
    image.rgb.assign(40 * 10 * 3, 0);
    drawLabel(image, 1, 1, "#", 1, 0xFFFFFF);
    drawLabel(image, 30, 5, "####", 2, 0xFFFFFF);  // clipped at the edges
    int lit = 0;
    for (uint8_t v : image.rgb) lit += v != 0;
    EXPECT_GT(lit, 0);
    EXPECT_EQ(image.rgb[0], 0);  // nothing outside the glyph's cell
}

TEST(ContactSheet, TheWholeDemoOnOneSheet) {
    const auto dir = scratchDir("sheet-run");
    const auto path = dir / "sheet.png";
    const auto r =
        runRetrace("--clock 12:00:00.00 --contact-sheet '" + path.string() + "'", "sheet-run");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string png = readFile(path);
    ASSERT_GT(png.size(), 24u);
    ASSERT_EQ(png.substr(1, 3), "PNG");
    const auto be32 = [&](std::size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(png[at])) << 24 |
               static_cast<uint32_t>(static_cast<uint8_t>(png[at + 1])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(png[at + 2])) << 8 |
               static_cast<uint8_t>(png[at + 3]);
    };
    // Twelve screens (the title twice): four columns, three rows.
    EXPECT_EQ(be32(16), 8u + 4 * (kThumbWidth + 8));
    EXPECT_EQ(be32(20), 8u + 3 * (kThumbHeight + 24 + 8));
    EXPECT_NE(r.err.find("12 screens"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace retrace::host
