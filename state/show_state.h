#pragma once
// The 3D show's arrays and state. The driver creates them right before the show and
// keeps them to the end of the program; the show itself never releases them, so
// pointCount, objectId and the points keep their last values after it returns.
#include <array>
#include <cstdint>

#include "support/offset_table.h"

namespace retrace {

struct ObjectShowState {
    static constexpr int kPointSlots = 4097;        // indices 0..4096
    static constexpr int kProceduralPoints = 4096;  // the built objects fill 0..4095
    static constexpr int kWaveEntries = 827;        // waveTable 0..826

    // Model points, and the rotated and translated points (viewZ is the depth).
    std::array<int16_t, kPointSlots> modelX{}, modelY{}, modelZ{};
    std::array<float, kPointSlots> viewX{}, viewY{}, viewZ{};
    // Projected positions relative to the screen centre: [k][0] this frame, [k][1] the
    // frame before (the pixel to erase).
    std::array<std::array<int16_t, 2>, kPointSlots> screenX{}, screenY{};

    // Framebuffer offset of the first pixel of screen row y + 100.
    OffsetTable<int32_t, -100, 99> screenRowOffset;
    // Depth at which the placement commands put each object, and the depth scale of
    // the dot colour; 0, 7 and 8 stay 0.
    std::array<int16_t, 9> viewDistance{};
    // round(sin(k / 50) * 48): the wave's heights.
    std::array<int16_t, kWaveEntries> waveTable{};

    int16_t pointCount = 0;
    int16_t pointStep = 0;
    int16_t objectId = 0;
    int16_t drawMode = 0;  // 0 dots; 1 or 2 the fill mode
    int16_t wavePhase = 0;

    // Motion: the position of the model origin, and what each frame adds to it and to
    // the angles (radians, never reduced to one turn).
    float posX = 0, posY = 0, posZ = 800;
    float velX = 0, velY = 0, velZ = 0;
    float angleX = 0, angleY = 0, angleZ = 0;
    float spinX = 0, spinY = 0, spinZ = 0;

    // Reader of the recorded command file.
    int16_t holdCounter = 0;
    int16_t holdFrames = 0;
    int16_t keyByte = 0;
    int16_t bytesConsumed = 0;
};

// The selected object's minimum projection depth, by objectId.
constexpr std::array<int16_t, 7> kNearLimit = {0, 1, 4, 4, 16, 8, 8};

}  // namespace retrace
