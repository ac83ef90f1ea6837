#pragma once
// The player's moves, replayed from a recording of held keys.
#include <cstdint>

#include "raycaster/walk_state.h"
#include "runtime/services.h"

namespace retrace {

// File number of the open recording while the walk runs.
constexpr int kRecordingFile = 2;

// The collision test of a world position: a wall cell, or any point outside the grid
// (so the player can never leave it, whatever the map holds).
bool isWallAt(const WalkState& walk, int x, int y);

// One frame of the recording (file kRecordingFile): hold the current entry or read the
// next, and set the four arrow-key flags from its keys byte.
void readRecordedKeys(DisplayServices& services, WalkState& walk);
// Sets the four arrow-key flags from a keys byte, split greedily by 8, 4, 2, 1.
void splitKeyByte(WalkState& walk, int16_t keyByte);

// Applies the held keys (turns, then forward, then backward, each axis tested on its
// own) and empties the typed-key buffer.
void movePlayer(DisplayServices& services, WalkState& walk);

// Reads keys until none waits.
void discardTypedKeys(DisplayServices& services);

}  // namespace retrace
