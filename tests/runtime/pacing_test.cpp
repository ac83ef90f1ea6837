// waitFrames, pollKeyboard and the skip state.
#include <gtest/gtest.h>

#include "runtime/pacing.h"
#include "tests/support/rig.h"

namespace retrace {
namespace {

using testing::Rig;

// Runs the frame waits and the keyboard poll on an emulated machine, feeding it scan codes and
// then checking the completed frame count and the skip state. A wait polls the keyboard as it
// goes, so an Escape queued beforehand cuts it short, and the state it sets outlives the call.
// Tests that share a rig across calls therefore rely on their order.
TEST(WaitFrames, CountsFramesAndIgnoresNonPositiveCounts) {
    Rig rig;
    waitFrames(rig.services, 0);
    waitFrames(rig.services, -5);
    EXPECT_EQ(rig.pc.framesCompleted(), 0u);
    waitFrames(rig.services, 140);
    EXPECT_EQ(rig.pc.framesCompleted(), 140u);
}

TEST(WaitFrames, EscapeHeldReturnsAfterOneFrame) {
    Rig rig;
    rig.pc.keyEvent(0x01);
    waitFrames(rig.services, 140);
    EXPECT_EQ(rig.pc.framesCompleted(), 1u);
    EXPECT_EQ(rig.services.skipState, SkipState::EscapeSeen);
    // Already 1 on entry: still one frame.
    waitFrames(rig.services, 140);
    EXPECT_EQ(rig.pc.framesCompleted(), 2u);
}

TEST(WaitFrames, PollsInEveryStateAndTurnsTwoIntoOne) {
    Rig rig;
    // Handled does not shield the state: a new Escape press moves it back to EscapeSeen.
    rig.services.skipState = SkipState::Handled;
    rig.pc.keyEvent(0x01);
    waitFrames(rig.services, 10);
    EXPECT_EQ(rig.services.skipState, SkipState::EscapeSeen);
}

// A release code is the press code with bit 7 set, so 0x01 is released by 0x81. In the fourth case
// Escape is never released, yet 0x9E came last and the state stays Running.
TEST(PollKeyboard, OnlyTheLastScanCodeCounts) {
    struct Case {
        const char* what;
        std::vector<uint8_t> events;  // in order, all before the poll
        SkipState skip;
    } cases[] = {
        {"escape down", {0x01}, SkipState::EscapeSeen},
        {"escape released", {0x81}, SkipState::Running},
        {"pressed and released between polls", {0x01, 0x81}, SkipState::Running},
        {"another key after escape", {0x01, 0x1E, 0x9E}, SkipState::Running},
        {"escape pressed again", {0x01, 0x1E, 0x9E, 0x01}, SkipState::EscapeSeen},
    };
    for (const Case& c : cases) {
        // Each case needs its own rig, because a state set by one poll would carry over into the
        // next case.
        Rig rig;
        for (uint8_t e : c.events) rig.pc.keyEvent(e);
        pollKeyboard(rig.services);
        EXPECT_EQ(rig.services.skipState, c.skip) << c.what;
    }
    Rig rig;
    rig.services.skipState = SkipState::EscapeSeen;
    rig.pc.keyEvent(0x81);
    pollKeyboard(rig.services);
    EXPECT_EQ(rig.services.skipState, SkipState::EscapeSeen) << "a poll never clears the state";
}

TEST(RetraceWait, EndsAtTheEndOfTheRetraceInProgress) {
    Rig rig;
    waitRetraceStart(rig.services);
    const uint64_t f = rig.pc.framesCompleted();
    retraceWait(rig.services);  // entered during a retrace: ends at that retrace's end
    // Waiting for the next retrace instead would have completed another frame and raised the
    // count.
    EXPECT_EQ(rig.pc.framesCompleted(), f);
    EXPECT_EQ(rig.pc.beamLine(), 414);
}

}  // namespace
}  // namespace retrace
