// The palette operations: their steps, roundings, waits and the skip protocol.
#include <gtest/gtest.h>

#include "runtime/pacing.h"
#include "runtime/palette.h"
#include "tests/support/rig.h"

namespace retrace {
namespace {

using testing::Rig;

void setSaved(DisplayServices& services, int entry, int16_t r, int16_t g, int16_t b) {
    services.savedPalette.red[entry] = r;
    services.savedPalette.green[entry] = g;
    services.savedPalette.blue[entry] = b;
}

TEST(Fades, RoundHalvesToEven) {
    // From black to 1 in 256 steps: step 128 gives 0.5 -> 0; from 62.5 -> 62.
    Rig rig;
    setSaved(rig.services, 1, 1, 63, 0);
    rig.host.atFrame.emplace(128, [](Pc& pc) {
        EXPECT_EQ(pc.dac()[1].red, 0);     // 128 * 1 / 256 = 0.5
        EXPECT_EQ(pc.dac()[1].green, 32);  // 31.5 -> 32
    });
    fadeFromColour(rig.services, 1, 1, 256, 0, 0, 0);
    EXPECT_EQ(rig.pc.dac()[1].red, 1);
    // 62.5 -> 62: from 63 toward 62 over 2 steps, first step.
    setSaved(rig.services, 2, 63, 0, 0);
    rig.host.atFrame.clear();
    const uint64_t f = rig.pc.framesCompleted();
    rig.host.atFrame.emplace(f + 1, [](Pc& pc) { EXPECT_EQ(pc.dac()[2].red, 62); });
    fadeToColour(rig.services, 2, 2, 2, 62, 0, 0);
}

TEST(Fades, StepsFramesAndRanges) {
    Rig rig;
    for (int i = 0; i < 256; ++i) setSaved(rig.services, i, 10, 20, 30);
    const auto before = rig.pc.dac();
    uint64_t f = rig.pc.framesCompleted();
    fadeToColour(rig.services, 0, 255, 0, 0, 0, 0);  // no steps: nothing, no wait
    fadeToColour(rig.services, 0, 255, -3, 0, 0, 0);
    EXPECT_EQ(rig.pc.framesCompleted(), f);
    fadeToColour(rig.services, 10, 5, 3, 0, 0, 0);  // first > last: waits, writes nothing
    EXPECT_EQ(rig.pc.framesCompleted(), f + 3);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(rig.pc.dac()[i].red, before[i].red);
    fadeToColour(rig.services, 0, 255, 1, 0, 0, 0);  // one step to black: one frame
    EXPECT_EQ(rig.pc.framesCompleted(), f + 4);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(rig.pc.dac()[i].blue, 0);
    fadeFromColour(rig.services, 3, 4, 5, 63, 63, 63);
    EXPECT_EQ(rig.pc.dac()[3].green, 20);
    EXPECT_EQ(rig.pc.dac()[2].green, 0);  // outside the range: untouched
    EXPECT_EQ(rig.pc.dac()[5].green, 0);
}

TEST(Fades, EscapeStopsAfterTheStepInWhichItIsSeen) {
    Rig rig;
    for (int i = 0; i < 256; ++i) setSaved(rig.services, i, 60, 60, 60);
    const uint64_t f = rig.pc.framesCompleted();
    rig.host.holdEscapeFrom(f + 3);  // down as the third step's frame ends
    fadeToColour(rig.services, 0, 255, 10, 0, 0, 0);
    EXPECT_EQ(rig.services.skipState, SkipState::EscapeSeen);
    EXPECT_EQ(rig.pc.framesCompleted(), f + 3);
    EXPECT_EQ(rig.pc.dac()[0].red, 42);  // step 3 of 10 from 60 to 0
    EXPECT_EQ(rig.services.savedPalette.red[0], 60);
    readPalette(rig.services);  // the driver's skip check captures the part-faded palette
    EXPECT_EQ(rig.services.savedPalette.red[0], 42);
}

TEST(Fades, SkipStateTwoPollsNothing) {
    Rig rig;
    rig.services.skipState = SkipState::Handled;
    rig.host.holdEscapeFrom(0);
    const uint64_t f = rig.pc.framesCompleted();
    fadeToColour(rig.services, 0, 255, 64, 0, 0, 0);
    EXPECT_EQ(rig.pc.framesCompleted(), f + 64);
    EXPECT_EQ(rig.services.skipState, SkipState::Handled);
}

TEST(Gradient, GreyRampRoundsEachAccumulatedStep) {
    Rig rig;
    setGradient(rig.services, 0, 255, 0, 0, 0, 63, 63, 63);
    const int expected[][2] = {{0, 0}, {2, 0}, {3, 1}, {128, 32}, {254, 63}, {255, 63}};
    for (const auto& [entry, grey] : expected) {
        EXPECT_EQ(rig.pc.dac()[entry].red, grey) << entry;
        EXPECT_EQ(rig.pc.dac()[entry].blue, grey) << entry;
    }
    EXPECT_EQ(rig.pc.framesCompleted(), 0u);
}

TEST(Morph, LayerPalettesAndSixtyFourFrames) {
    Rig rig;
    PaletteTables current, target;
    setLayerPalettes(rig.services, current, target);
    EXPECT_EQ(rig.pc.dac()[0x35].green, 20);  // low nibble 5 shows
    EXPECT_EQ(current.red[0x35], 20);
    EXPECT_EQ(target.red[0x35], 12);  // high nibble 3
    const uint64_t f = rig.pc.framesCompleted();
    // After 4 frames entry 0xF0 (grey 0 -> 60) has moved 4 units.
    rig.host.atFrame.emplace(f + 5, [](Pc& pc) { EXPECT_EQ(pc.dac()[0xF0].red, 4); });
    morphPalette(rig.services, current, target);
    EXPECT_EQ(rig.pc.framesCompleted(), f + 64);
    for (int e = 0; e < 256; ++e) EXPECT_EQ(rig.pc.dac()[e].red, 4 * (e / 16)) << e;
    // Equal palettes still take their 64 frames.
    morphPalette(rig.services, current, target);
    EXPECT_EQ(rig.pc.framesCompleted(), f + 128);
}

TEST(Morph, EscapeLeavesCurrentAtItsLastCompletedStep) {
    Rig rig;
    PaletteTables current, target;
    setLayerPalettes(rig.services, current, target);
    const uint64_t f = rig.pc.framesCompleted();
    rig.host.holdEscapeFrom(f + 10);
    morphPalette(rig.services, current, target);
    EXPECT_EQ(rig.services.skipState, SkipState::EscapeSeen);
    // Each step waits first: the tenth wait sees Escape before its step is written.
    EXPECT_EQ(current.red[0xF0], 9);
    EXPECT_EQ(rig.pc.dac()[0xF0].red, 9);
}

}  // namespace
}  // namespace retrace
