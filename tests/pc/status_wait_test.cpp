// The status port's wait takes the reads that cannot see a change together: it ends
// at the same virtual time, on the same line and frame as reading the port one bus
// cycle at a time does, in every mode, from any point of a line.
#include <gtest/gtest.h>

#include "pc/crtc.h"
#include "pc/pc.h"
#include "tests/support/rig.h"

namespace retrace {
namespace {

void plainWait(Pc& pc, uint8_t mask, uint8_t want) {
    while ((pc.in(port::inputStatus1)&mask) != want) {
    }
}

TEST(StatusWait, EndsWhereReadingThePortOneCycleAtATimeEnds) {
    const VideoMode modes[] = {VideoMode::Vga320x200x256, VideoMode::Vga640x480x16,
                               VideoMode::Text80x25, VideoMode::Cga320x200x4};
    const struct {
        uint8_t mask, want;
    } waits[] = {{status::verticalRetrace, status::verticalRetrace},
                 {status::verticalRetrace, 0},
                 {status::displayDisabled, 0},
                 {status::displayDisabled, status::displayDisabled}};
    for (const VideoMode mode : modes) {
        testing::TestHost plainHost, fastHost;
        plainHost.keepPictures = fastHost.keepPictures = true;
        Pc plain(plainHost, 0), fast(fastHost, 0);
        plain.setMode(mode);
        fast.setMode(mode);
        // Waits of every kind in turn, from points spread over lines and frames.
        for (int i = 0; i < 400; ++i) {
            const auto& w = waits[i % 4];
            const uint64_t work = (i * 7919u) % 40000u;
            plain.spend(work);
            fast.spend(work);
            plainWait(plain, w.mask, w.want);
            fast.pollStatusUntil(w.mask, w.want);
            ASSERT_EQ(fast.nowNs(), plain.nowNs()) << static_cast<int>(mode) << " wait " << i;
            ASSERT_EQ(fast.beamLine(), plain.beamLine());
            ASSERT_EQ(fast.framesCompleted(), plain.framesCompleted());
        }
        EXPECT_GT(plain.framesCompleted(), 50u);
        ASSERT_TRUE(plainHost.lastPicture && fastHost.lastPicture);
        EXPECT_EQ(fastHost.lastPicture->pixels, plainHost.lastPicture->pixels);
    }
}

}  // namespace
}  // namespace retrace
