// The picture's checksum: the hash kept from one picture to the next equals the
// picture hashed anew, through changing frames, a palette fade and a change of mode;
// and one changed pixel changes it.
#include <gtest/gtest.h>

#include <set>

#include "effects/sphere_mapping.h"
#include "host/sinks.h"
#include "runtime/pacing.h"
#include "runtime/services.h"
#include "state/demo_state.h"
#include "support/fatal.h"

namespace retrace::host {
namespace {

using retrace::retraceWait;

// Hashes every picture the PC hands over both ways, and ends the run after `frames`.
class HashingHost : public HostLink {
  public:
    uint64_t frames = 0;
    int compared = 0;
    PictureHasher hasher;
    std::set<uint64_t> distinct;

    bool wantsPicture(uint64_t) override { return true; }
    void frameEnded(uint64_t frameNumber, const Picture* picture, Pc&) override {
        ASSERT_NE(picture, nullptr);
        const uint64_t kept = hasher.hash(*picture);
        EXPECT_EQ(kept, pictureHash(*picture)) << "frame " << frameNumber;
        distinct.insert(kept);
        ++compared;
        if (frameNumber >= frames) throw QuitRequest{0};
    }
};

TEST(Checksums, TheHashKeptFromPictureToPictureEqualsTheHashAnew) {
    HashingHost host;
    Pc pc(host, 12 * 3600.0);
    DisplayServices services(pc, RETRACE_SOURCE_DIR "/data", "");
    Demo demo(services);
    // The sphere's white wait, its fade-in and its bouncing frames.
    host.frames = 600;
    pc.setMode(VideoMode::Vga320x200x256);
    try {
        runSphereMapping(demo);
    } catch (const QuitRequest&) {
    }
    EXPECT_EQ(host.compared, 600);
    EXPECT_GT(host.distinct.size(), 300u);
    // Another mode, another size: every line again.
    host.frames += 3;
    pc.setMode(VideoMode::Text80x25);
    try {
        for (int i = 0; i < 4; ++i) retraceWait(services);
    } catch (const QuitRequest&) {
    }
    EXPECT_EQ(host.compared, 603);
}

TEST(Checksums, OnePixelAnywhereChangesThePicturesHash) {
    Picture p;
    p.width = 400;
    p.height = 3;
    p.pixels.assign(1200, packRgb6(1, 2, 3));
    p.lineVersions.assign(3, 1);
    p.repeatsLineAbove = {0, 0, 0};
    const uint64_t before = pictureHash(p);
    for (const std::size_t at : {0, 399, 400, 1199}) {
        Picture changed = p;
        changed.pixels[at] = packRgb6(1, 2, 4);
        EXPECT_NE(pictureHash(changed), before) << at;
    }
    Picture taller = p;
    taller.width = 300;
    taller.height = 4;
    taller.lineVersions.assign(4, 1);
    taller.repeatsLineAbove.assign(4, 0);
    EXPECT_NE(pictureHash(taller), before);
}

}  // namespace
}  // namespace retrace::host
