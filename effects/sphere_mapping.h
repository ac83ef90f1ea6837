#pragma once
// The sphere mapping: a full-screen plasma with a glass ball hanging over it. Inside
// the ball's 128x128 box each pixel shows the plasma from the place the lens table
// names, in the blue half of the palette.
#include <array>
#include <cstdint>
#include <vector>

#include "effects/wave_tables.h"
#include "runtime/late_drawing.h"

namespace retrace {

struct Demo;
class DisplayServices;

void runSphereMapping(Demo& demo);

// Entry k (box row k \ 128, column k mod 128): source row * 128 + source column.
using SphereMap = std::array<int16_t, 16384>;
constexpr int kSphereCentreEntry = 8256;  // box row 64, column 64

// Reads "sphrprec.dat" (16384 records: source column, source row) and moves the
// centre's source one column right. A foreign file may hold bytes above 127; the
// entry then wraps to 16 bits as the machine's store would, and every index the frame
// derives from it still lies inside the wave tables.
void loadSphereMap(DisplayServices& services, SphereMap& map);

// The frame loop's state and its per-frame work, apart from the retrace wait.
class SphereMapping {
  public:
    explicit SphereMapping(Demo& demo);

    // Set-up after the white wait: the lens, the waves, the fold, the motion.
    void prepareTables();
    void resetMotion();
    // Counters, events, fades, motion and all 64000 pixels. False when the effect
    // ends (the fade-out is complete) before anything of this frame is done.
    bool frame();
    void drawPixels();

    Demo& demo;
    SphereMap sphereMap{};
    FoldTable foldTable;

    int16_t frameCount = 0, phaseA = 0, phaseB = 0;
    float ballX = 91.0f, ballVX = 1.0f, ballY = -96.0f, ballVY = 0.0f, gravity = 0.0f;
    int16_t floorY = 134;
    int16_t fadeInStep = 0, fadeOutStep = 0;
    bool fadingOut = false;
    int16_t left = 0, top = 0;  // the box's top-left corner this frame

  private:
    void buildInnerPlasma();
    std::array<uint8_t, 128 * 128> boxPlasma_{};  // the folded plasma at every box position
    // The plasma's inner wave, waveA[waveB[p] - waveA[p - k]], as its low byte, by
    // k = phaseB + phaseA + row (0..694) and p = phaseB + column (0..714): a screen row
    // reads one run of it, where a phase's step only moves the run. The low bytes of
    // waveA 0..518 beside it, the other waves' runs of a screen row.
    std::vector<uint8_t> innerPlasma_;
    std::array<uint8_t, 528> waveABytes_{};
    // The frame's pixels, drawn late while nobody looks; declared last, so that a
    // drawing left is done while what it reads is still there.
    LateDrawing<int16_t, int16_t, int16_t, int16_t> late_;
};

// The palette both fades aim at: the plasma's 128-colour cycle and the ball's.
void setSpherePalette(DisplayServices& services);

}  // namespace retrace
