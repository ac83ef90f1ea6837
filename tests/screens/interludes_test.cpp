// The two interludes: the any-key screen's passes, rings, closing circles and early
// end, and the wavy caption's boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "runtime/draw.h"
#include "runtime/real.h"
#include "screens/any_key_screen.h"
#include "screens/wavy_caption.h"
#include "tests/support/rig.h"

namespace retrace {
namespace {

using testing::Rig;

constexpr double kFramesPerSecond640 = 59.94;

TEST(AnyKeyScreen, EscapeAlreadySeenReturnsRightAfterTheModeSet) {
    Rig rig;
    rig.services.skipState = SkipState::EscapeSeen;
    runAnyKeyScreen(rig.demo);
    EXPECT_EQ(rig.pc.mode(), VideoMode::Vga640x480x16);
    EXPECT_EQ(rig.pc.framesCompleted(), 0u);
    for (int k = 0; k < 640 * 480; ++k) ASSERT_EQ(rig.vram()[k], 0);
}

// The pace comes from the machine's costs: the first ring, in the top-left corner,
// grows over a second or two and leaves its radius-30 ring behind; after the key the
// closing circles take a few seconds.
TEST(AnyKeyScreen, RingsGrowVisiblyAndTheClosingTakesSeconds) {
    Rig rig;
    std::optional<uint64_t> ringClosed, ringErased;
    for (uint64_t f = 1; f < 400; ++f) {
        rig.host.atFrame.emplace(f, [&, f](Pc& pc) {
            const uint8_t* v = pc.videoMemory();
            if (!ringClosed && v[30] == 15) ringClosed = f;
            if (ringClosed && !ringErased && v[1] == 0 && v[29] == 0) ringErased = f;
        });
    }
    const uint64_t keyFrame = 400;
    rig.host.atFrame.emplace(keyFrame, [&](Pc& pc) {
        // The ring of radius 30 stays, the circles inside it are gone.
        const uint8_t* v = pc.videoMemory();
        EXPECT_EQ(v[30], 15);
        EXPECT_EQ(v[29], 0);
        EXPECT_EQ(v[15 * 640], 0);
        EXPECT_EQ(v[30 * 640], 15);
    });
    rig.host.pressKey(keyFrame, keyFrame + 2, 0x39, ' ');
    runAnyKeyScreen(rig.demo);
    ASSERT_TRUE(ringClosed && ringErased);
    EXPECT_GT(*ringClosed / kFramesPerSecond640, 0.7);
    EXPECT_LT(*ringClosed / kFramesPerSecond640, 3.0);
    EXPECT_GT((*ringErased - *ringClosed) / kFramesPerSecond640, 0.7);
    const double closing = (rig.pc.framesCompleted() - keyFrame) / kFramesPerSecond640;
    EXPECT_GT(closing, 3.0);
    EXPECT_LT(closing, 8.0);
    EXPECT_EQ(rig.services.skipState, SkipState::Running);
    // The black disc has passed over the centre and the corners.
    for (int k : {240 * 640 + 320, 0, 479 * 640 + 639}) EXPECT_EQ(rig.vram()[k], 0);
}

TEST(AnyKeyScreen, EscapeCutsTheClosingCirclesShort) {
    Rig rig;
    rig.host.pressKey(100, 102, 0x39, ' ');
    rig.host.pressKey(200, 300, 0x01, 0x1B);
    runAnyKeyScreen(rig.demo);
    EXPECT_EQ(rig.services.skipState, SkipState::EscapeSeen);
    EXPECT_EQ(rig.pc.framesCompleted(), 200u);
    // Stopped among the spreading circles: white ones round the centre, no black disc.
    EXPECT_EQ(rig.vram()[240 * 640 + 321], 15);
}

// Each box owns its columns but its left one and its rows but its top one: the boxes
// drawn after it, to its left and above, take those. Column 0 and row 32 belong to
// the boxes of the first column and the top row.
TEST(WavyCaption, EveryPixelOfTheSmallCaptionBecomesABoxInItsColour) {
    Rig rig;
    setMode(rig.services, VideoMode::Text80x25);
    drawWavyCaption(rig.demo);
    EXPECT_EQ(rig.pc.mode(), VideoMode::Vga320x200x256);
    EXPECT_EQ(rig.pc.framesCompleted(), 0u);
    auto column = [](int m) { return toInt32(Real(m) * 2.8f); };
    EXPECT_EQ(column(111), 311);
    EXPECT_EQ(column(112), 314);
    int lit = 0;
    for (int n = 0; n < 8; ++n) {
        for (int m = 0; m < 112; ++m) {
            const int a = rig.pixel(m, n);
            ASSERT_TRUE(a == 0 || a == 15);
            lit += a == 15;
            const int colour = toInt32(a * (n + 1) * sin(Real(n + m) / 45));
            ASSERT_GE(colour, 0);
            const int top = n == 0 ? 32 : 16 * n + 33;
            const int left = m == 0 ? 0 : column(m) + 1;
            for (int y = top; y <= 16 * n + 48; ++y) {
                for (int x = left; x <= column(m + 1); ++x) {
                    ASSERT_EQ(rig.pixel(x, y), colour)
                        << "box " << m << "," << n << " at " << x << "," << y;
                }
            }
        }
    }
    EXPECT_GT(lit, 100);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (x > 314 || y > 160 || (y > 7 && y < 32) || (y < 8 && x > 111)) {
                ASSERT_EQ(rig.pixel(x, y), 0) << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace retrace
