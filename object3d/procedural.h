#pragma once
// The four objects the show makes in memory: fields of small cubes, spheres and tori,
// each one shape copied with random offsets (and, for the tori, random turns) so that
// every "." shows one more shape, and the wave surface, remade every frame.
#include <cstdint>

#include "runtime/services.h"
#include "state/show_state.h"

namespace retrace {

// The degrees-to-radians divisor of the procedural shapes: 180/pi as a single.
constexpr float kDegreesPerRadian = 57.29578f;

// waveTable[k] = round(sin(k / 50) * 48), k = 0..826.
void fillWaveTable(ObjectShowState& show);

// Fills the screen with colour 0, then builds object 1 (cubes), 2 (spheres) or 3 (tori)
// into model indices 0..4095, drawing its offsets from the random generator. Object 4,
// the wave, is made by buildWave; other ids build nothing.
void buildObject(DisplayServices& services, ObjectShowState& show, int16_t objectId);

// The 64x64 wave grid at phase 0..313, all 4096 points whatever pointCount is.
void buildWave(ObjectShowState& show, int16_t phase);

}  // namespace retrace
