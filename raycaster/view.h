#pragma once
// The first-person view: one ray per screen column through the grid, flat grey wall
// strips over fixed ceiling and floor bands, and the overview map blended into the
// top-left 128 x 128 pixels while the walk shows it.
#include <cstdint>

#include "raycaster/walk_state.h"

namespace retrace {

// Degrees to radians, as the walk does it everywhere: by this constant, not 180/pi.
constexpr float kDegreesPerRadian = 57.3f;

// projectionDistance for a field of view: round(160 / tan((fov \ 2) / 57.3)).
int16_t projectionDistanceFor(int16_t fieldOfView);

// The sweep of ray headings: column 0's ray is one step right of the first heading,
// and each next column one step further right, restarting at 358.8 below 0.
float firstRayHeading(int16_t playerAngle);
float nextRayHeading(float heading, float angleStep);

void buildViewTables(WalkState& walk);
void castRays(WalkState& walk);
// Writes the 320 x 200 frame into `framebuffer`, then turns the player's texel into trail.
void presentView(WalkState& walk, uint8_t* framebuffer);
// The frame alone, from castRays' columns and the overview as they stand.
void drawView(const WalkState& walk, uint8_t* framebuffer);

// Writes `mark` into the overview texel under the player; nothing when the player
// stands outside the grid.
void markPlayerTexel(WalkState& walk, int16_t mark);
// The index in overviewMap of the texel under the player; -1 outside the grid.
int playerTexel(const WalkState& walk);

}  // namespace retrace
