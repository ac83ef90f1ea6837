// The five pixel effects run whole in an emulated PC: how many frames each draws,
// where Escape ends it, and that a frame is the same bytes on every run.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "effects/circle_blobs.h"
#include "effects/coloured_lights.h"
#include "effects/plasma_in_blobs.h"
#include "effects/sphere_mapping.h"
#include "effects/zoom_distort.h"
#include "runtime/dos.h"
#include "runtime/draw.h"
#include "tests/support/rig.h"

namespace retrace {
namespace {

using testing::Rig;

struct EffectCase {
    const char* name;
    void (*run)(Demo&);
    uint64_t frames;  // frames from the call to the return, set-up waits included
};

// The sphere mapping's 210-frame white wait comes before its 1535 frames; the
// zoom-distort's 478 frames of frame growth before its 1500.
const EffectCase kEffects[] = {
    {"runSphereMapping", runSphereMapping, 210 + 1535},
    {"runZoomDistort", runZoomDistort, 478 + 1500},
    {"runColouredLights", runColouredLights, 1179},
    {"runPlasmaInBlobs", runPlasmaInBlobs, 2799},
};

// As the driver seeds it, from a clock at 12:00:00.00.
void seedAsAtNoon(Rig& rig) {
    seedRandom(rig.services, 43200.0);
}

uint64_t frameHash(const Pc& pc) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint8_t b) { h = (h ^ b) * 1099511628211ull; };
    for (int i = 0; i < 64000; ++i) mix(pc.videoMemory()[i]);
    for (const DacEntry& e : pc.dac()) {
        mix(e.red);
        mix(e.green);
        mix(e.blue);
    }
    return h;
}

TEST(EffectRuns, EachDrawsItsFramesAndEscapeEndsItAfterTheFrameItIsSeenIn) {
    for (const EffectCase& effect : kEffects) {
        SCOPED_TRACE(effect.name);
        {
            Rig rig;
            seedAsAtNoon(rig);
            effect.run(rig.demo);
            EXPECT_EQ(rig.pc.framesCompleted(), effect.frames);
            EXPECT_EQ(rig.services.skipState, SkipState::Running);
        }
        {
            Rig rig;
            seedAsAtNoon(rig);
            const uint64_t escapeFrame = effect.frames / 2;
            rig.host.holdEscapeFrom(escapeFrame);
            effect.run(rig.demo);
            EXPECT_EQ(rig.pc.framesCompleted(), escapeFrame);
            EXPECT_EQ(rig.services.skipState, SkipState::EscapeSeen);
        }
    }
}

TEST(EffectRuns, CircleBlobsEndWithinTheirWindowAndOnEscape) {
    Rig rig;
    seedAsAtNoon(rig);
    runCircleBlobs(rig.demo);
    EXPECT_GE(rig.pc.framesCompleted(), 1856u);
    EXPECT_LE(rig.pc.framesCompleted(), 2100u);

    Rig escaped;
    seedAsAtNoon(escaped);
    escaped.host.holdEscapeFrom(700);
    runCircleBlobs(escaped.demo);
    EXPECT_EQ(escaped.pc.framesCompleted(), 700u);
}

TEST(EffectRuns, EscapeDuringTheWhiteWaitStillDrawsOneSphereFrame) {
    Rig rig;
    rig.host.holdEscapeFrom(50);
    runSphereMapping(rig.demo);
    EXPECT_EQ(rig.pc.framesCompleted(), 51u);
    // The plasma is drawn over the white fill (the ball hangs above the screen), and
    // one step of the fade-in from white still rounds every component to 63.
    for (int i = 0; i < 64000; ++i) ASSERT_LT(rig.vram()[i], 128) << i;
    for (const DacEntry& e : rig.pc.dac()) ASSERT_EQ(e.red + e.green + e.blue, 3 * 63);
}

TEST(EffectRuns, EscapeDuringTheFrameGrowthEndsTheZoomDistort) {
    Rig rig;
    rig.host.holdEscapeFrom(100);
    runZoomDistort(rig.demo);
    EXPECT_EQ(rig.pc.framesCompleted(), 100u);
}

TEST(EffectRuns, ZoomDistortLeavesItsFrameAndABlackMargin) {
    Rig rig;
    runZoomDistort(rig.demo);
    const auto px = [&](int x, int y) { return rig.pixel(x, y); };
    EXPECT_EQ(px(12, 100), 27);
    EXPECT_EQ(px(13, 100), 31);
    EXPECT_EQ(px(14, 100), 27);
    EXPECT_EQ(px(307, 195), 27);
    for (int y = 7; y <= 192; ++y) {
        ASSERT_EQ(px(15, y), 0) << y;
        ASSERT_EQ(px(304, y), 0) << y;
    }
    for (int x = 15; x <= 304; ++x) {
        ASSERT_EQ(px(x, 7), 0) << x;
        ASSERT_EQ(px(x, 192), 0) << x;
    }
    // The picture is withdrawn again: the inside ends black.
    for (int y = 8; y <= 191; ++y) {
        for (int x = 16; x <= 303; ++x) ASSERT_EQ(px(x, y), 0) << x << "," << y;
    }
}

TEST(EffectRuns, SphereMappingLeavesThePaletteBlack) {
    Rig rig;
    runSphereMapping(rig.demo);
    for (const DacEntry& e : rig.pc.dac()) {
        ASSERT_EQ(e.red + e.green + e.blue, 0);
    }
}

// A frame of each effect, given the clock and the data files, is the same bytes on
// every run and every machine. A change here means the picture changed.
TEST(EffectRuns, GoldenFrames) {
    struct Golden {
        const char* what;
        void (*run)(Demo&);
        uint64_t frame;
        uint64_t hash;
    };
    const Golden goldens[] = {
        {"sphere bouncing on the floor", runSphereMapping, 900, 0xcccdb252975953ce},
        {"zoomed picture fully revealed", runZoomDistort, 900, 0x57c8b00ffb425df1},
        {"three lights near the centre", runColouredLights, 600, 0xb9993421d44b302},
        {"blob rings", runCircleBlobs, 900, 0x89ca333ddbbdb8c9},
        {"plasma inside the blobs", runPlasmaInBlobs, 900, 0xc09e66f18b69612a},
    };
    for (const Golden& g : goldens) {
        Rig rig;
        seedAsAtNoon(rig);
        uint64_t hash = 0;
        rig.host.atFrame.emplace(g.frame, [&hash](Pc& pc) { hash = frameHash(pc); });
        rig.host.quitAfterFrames = g.frame;
        try {
            g.run(rig.demo);
        } catch (const QuitRequest&) {
        }
        EXPECT_EQ(hash, g.hash) << g.what << std::hex << " 0x" << hash;
    }
}

}  // namespace
}  // namespace retrace
