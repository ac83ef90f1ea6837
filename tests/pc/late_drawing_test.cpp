// A frame's drawing put off while nobody looks: done, with the inputs the frame had,
// the moment anything looks at video memory; replaced by the next frame's; done at
// once while somebody looks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "pc/host_link.h"
#include "runtime/late_drawing.h"

namespace retrace {
namespace {

// A host that lets drawings wait while `unseen`, and wants the picture of `composed`.
class LookingHost : public HostLink {
  public:
    bool unseen = true;
    uint64_t composed = 0;
    Rgb6 topLeft = 0;  // the visible area's first pixel in the last composed picture
    bool wantsPicture(uint64_t frameNumber) override { return frameNumber == composed; }
    void frameEnded(uint64_t, const Picture* picture, Pc&) override {
        if (picture) topLeft = picture->visibleAt(0, 0);
    }
    bool drawingMayWait() override { return unseen; }
};

// A screen that fills the first 100 bytes with its colour each frame.
struct Filler {
    explicit Filler(Pc& pc)
        : late(
              pc, [this] { draw(); }, colour) {}
    void draw() {
        ++draws;
        std::fill_n(memory, 100, colour);
    }
    uint8_t* memory = nullptr;
    uint8_t colour = 0;
    int draws = 0;
    LateDrawing<uint8_t> late;
};

void toFrame(Pc& pc, uint64_t frame) {
    while (pc.framesCompleted() < frame) pc.in(port::inputStatus1);
}

TEST(LateDrawing, DoneWithTheFramesInputsWhenMemoryIsLookedAtAndReplacedByTheNext) {
    LookingHost host;
    Pc pc(host, 0);
    pc.setMode(VideoMode::Vga320x200x256);
    auto screen = std::make_unique<Filler>(pc);
    screen->memory = pc.videoMemory();
    for (uint8_t c : {7, 8, 9}) {
        screen->colour = c;
        screen->late.frame();
    }
    screen->colour = 10;  // the next frame's inputs, not yet drawn
    EXPECT_EQ(screen->draws, 0);
    // Read: the last frame's drawing, with its own colour; the screen's is its own again.
    EXPECT_EQ(pc.videoMemory()[99], 9);
    EXPECT_EQ(screen->draws, 1);
    EXPECT_EQ(screen->colour, 10);

    // The machine's state holds it.
    screen->late.frame();
    EXPECT_EQ(pc.state().vram[0], 10);
    EXPECT_EQ(screen->draws, 2);

    // A composed picture shows it: it is done as the picture starts.
    screen->colour = 11;
    screen->late.frame();
    host.composed = pc.framesCompleted() + 2;
    toFrame(pc, host.composed);
    EXPECT_EQ(screen->draws, 3);
    EXPECT_EQ(host.topLeft, packRgb6(21, 63, 63));  // colour 11 of the mode's palette, light cyan

    // A state put back drops it: memory is that of the state.
    const Pc::State before = pc.state();
    screen->colour = 12;
    screen->late.frame();
    pc.restore(before);
    EXPECT_EQ(pc.videoMemory()[0], 11);
    EXPECT_EQ(screen->draws, 3);

    // While somebody looks it is done at once, after the one put off before it; and a
    // screen's end does the one left.
    screen->colour = 12;
    screen->late.frame();
    host.unseen = false;
    screen->colour = 13;
    screen->late.frame();
    EXPECT_EQ(screen->draws, 5);
    EXPECT_EQ(pc.videoMemory()[0], 13);
    EXPECT_EQ(screen->draws, 5);
    host.unseen = true;
    screen->colour = 14;
    screen->late.frame();
    screen.reset();
    EXPECT_EQ(pc.videoMemory()[0], 14);
}

}  // namespace
}  // namespace retrace
