// Pacing driven by the display's refreshes (the page's animation frames): the virtual
// time due at each, fast forward, and a fresh start after a stall instead of a race.
#include <gtest/gtest.h>

#include "host/real_time.h"

namespace retrace::host {
namespace {

using namespace std::chrono_literals;

TEST(RefreshPacing, VirtualTimeFollowsTheRefreshesAndStartsAfreshAfterAGap) {
    RealTimePacer pacer;
    const RealTimePacer::WallClock::time_point t0{1000s};
    constexpr uint64_t ms = 1'000'000;
    // The first refresh starts the clocks: the frame the PC has just ended is due.
    EXPECT_EQ(pacer.dueAtRefresh(t0, 5 * ms), 5 * ms);
    EXPECT_EQ(pacer.dueAtRefresh(t0 + 16ms, 19 * ms), 21 * ms);
    EXPECT_EQ(pacer.dueAtRefresh(t0 + 33ms, 21 * ms), 38 * ms);
    // Fast forward: eight times as much virtual time a refresh, from where it starts.
    pacer.setSpeed(8, 40 * ms, t0 + 33ms);
    EXPECT_EQ(pacer.dueAtRefresh(t0 + 50ms, 40 * ms), 40 * ms + 8 * 17 * ms);
    pacer.setSpeed(1, 176 * ms, t0 + 50ms);
    // A hidden tab: no refresh for a second. The pacing starts again from the PC's
    // time rather than running a second of frames at once.
    EXPECT_EQ(pacer.dueAtRefresh(t0 + 1050ms, 180 * ms), 180 * ms);
    EXPECT_EQ(pacer.dueAtRefresh(t0 + 1066ms, 180 * ms), 196 * ms);
    // A PC that cannot keep up falls behind by at most the lag limit, then starts over.
    uint64_t due = 0;
    for (int i = 2; i <= 20 && due != 180 * ms; ++i) {
        due = pacer.dueAtRefresh(t0 + 1050ms + i * 16ms, 180 * ms);
        EXPECT_LE(due, 180 * ms + 250 * ms);
    }
    EXPECT_EQ(due, 180 * ms);
}

}  // namespace
}  // namespace retrace::host
