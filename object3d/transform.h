#pragma once
// The object's motion and the three per-point passes that take the model points to
// the screen. The viewer sits at the origin looking along +z; +x is right and +y down.
// Each pass covers indices 0 .. pointCount-1 and leaves the rest untouched.
#include "state/show_state.h"

namespace retrace {

// Position += velocity, angles += spins, each in single precision.
void moveObject(ObjectShowState& show);

// Turns each model point about y, then x, then z, always from the model coordinates.
void rotatePoints(ObjectShowState& show);

// Adds the object position to each view point.
void translatePoints(ObjectShowState& show);

// Keeps last frame's position in column 1, and projects the points that lie beyond
// the object's minimum depth into column 0 (focal length 256, ties to even); the
// others keep the position they had.
void projectPoints(ObjectShowState& show);

// A projected coordinate as stored: rounded, ties to even. One outside 16 bits (a
// point just beyond the minimum depth and far to the side) saturates, which puts it
// far off the screen, where the renderer neither draws nor erases it.
int16_t projectedCoordinate(double quotientTimes256);

}  // namespace retrace
