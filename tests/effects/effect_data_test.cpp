// The effects' data files: the lens's properties, the picture tool's refusal, and what the effects
// make of missing, short and foreign files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "effects/sphere_mapping.h"
#include "effects/zoom_distort.h"
#include "tests/support/files.h"
#include "tests/support/rig.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;
using testing::readAll;
using testing::Rig;
using testing::runTool;
using testing::scratchDir;
using testing::writeAll;

const std::string kSource = RETRACE_SOURCE_DIR;

TEST(EffectData, LensIsABallInsideItsOutline) {
    const auto lens = readAll(fs::path(kSource) / "data/sphrprec.dat");
    ASSERT_EQ(lens.size(), 32768u);
    int moved = 0;
    for (int k = 0; k < 16384; ++k) {
        const int column = lens[2 * k], row = lens[2 * k + 1];
        ASSERT_LE(column, 127);
        ASSERT_LE(row, 127);
        const int dx = k % 128 - 64, dy = k / 128 - 64;
        const bool self = column == k % 128 && row == k / 128;
        if (dx * dx + dy * dy >= 64 * 64) {
            ASSERT_TRUE(self) << "outside the outline at " << k;
        } else if (k != kSphereCentreEntry) {
            ASSERT_FALSE(self) << "inside the outline names itself at " << k;
            ++moved;
        }
    }
    EXPECT_GT(moved, 12000);
    // Straight through the middle.
    EXPECT_EQ(lens[2 * kSphereCentreEntry], 64);
    EXPECT_EQ(lens[2 * kSphereCentreEntry + 1], 64);
}

TEST(EffectData, PictureToolRejectsABadDrawing) {
    const fs::path dir = scratchDir("picture-bad");
    std::ofstream(dir / "bad.txt")
        << "palette 128 128 0 0 0\nmaterial gold 130 169\ndisc 1 2 3 1 brass\n";
    std::string message;
    EXPECT_NE(runTool("make_zoom_picture",
                      (dir / "bad.txt").string() + " " + (dir / "out.spr").string(), message),
              0);
    EXPECT_NE(message.find("bad.txt:3: unknown material brass"), std::string::npos) << message;
}

// A lens from elsewhere with bytes above 127: entries wrap to 16 bits, and the whole
// run still reads inside every table (the test build checks each index).
TEST(EffectData, ForeignLensWithHighBytesRunsWhole) {
    const fs::path dir = scratchDir("foreign-lens");
    std::vector<uint8_t> lens(32768);
    for (std::size_t i = 0; i < lens.size(); ++i)
        lens[i] = static_cast<uint8_t>(i % 2 ? 255 - i % 7 : 255 - i % 131);
    lens[2 * kSphereCentreEntry] = 255;
    lens[2 * kSphereCentreEntry + 1] = 255;
    lens[0] = 128;  // column 128 of row 255: 32768, the most negative entry
    lens[1] = 255;
    writeAll(dir / "sphrprec.dat", lens);

    Rig rig(VideoMode::Vga320x200x256, dir);
    SphereMapping effect(rig.demo);
    loadSphereMap(rig.services, effect.sphereMap);
    EXPECT_EQ(effect.sphereMap[kSphereCentreEntry], -32640);  // 255 * 128 + 255 + 1, wrapped
    EXPECT_EQ(effect.sphereMap[0], -32768);
    runSphereMapping(rig.demo);  // loads the same file again
    EXPECT_EQ(rig.pc.framesCompleted(), 210u + 1535u);
}

TEST(EffectData, MissingAndShortFilesReadAsZeros) {
    const fs::path dir = scratchDir("effects-missing");
    {
        Rig rig(VideoMode::Vga320x200x256, dir);
        SphereMapping effect(rig.demo);
        loadSphereMap(rig.services, effect.sphereMap);
        for (int k = 0; k < 16384; ++k)
            ASSERT_EQ(effect.sphereMap[k], k == kSphereCentreEntry ? 1 : 0);
    }
    // A picture file that ends inside its palette: the rest of the palette and the
    // whole picture are zeros.
    writeAll(dir / "qbinside.spr", std::vector<uint8_t>(30, 63));
    Rig rig(VideoMode::Vga320x200x256, dir);
    ZoomDistort effect(rig.demo);
    effect.loadPicture();
    EXPECT_EQ(rig.pc.dac()[128 + 9].blue, 63);
    EXPECT_EQ(rig.pc.dac()[128 + 10].red, 0);
    for (int n = 0; n < 10000; ++n) ASSERT_EQ(effect.zoomPicture[n], 0);
}

TEST(EffectData, ZoomDistortWithoutItsPictureShowsOnlyTheFrame) {
    const fs::path dir = scratchDir("effects-no-picture");
    Rig rig(VideoMode::Vga320x200x256, dir);
    rig.host.quitAfterFrames = 478 + 300;
    try {
        runZoomDistort(rig.demo);
    } catch (const QuitRequest&) {
    }
    for (int y = 7; y <= 192; ++y) {
        for (int x = 15; x <= 304; ++x) ASSERT_EQ(rig.pixel(x, y), 0);
    }
    for (int e = 128; e < 256; ++e) ASSERT_EQ(rig.pc.dac()[e].red + rig.pc.dac()[e].green, 0);
}

}  // namespace
}  // namespace retrace
