#pragma once
// Puts the object on the screen once a frame and paces the show to the display.
//
// Dot mode draws each point as one pixel straight into the visible framebuffer, right
// after erasing the pixel the same point lit the frame before; there is no back buffer.
// Fill mode draws nothing but a screen of colour 1, and shows the frame's work in the
// border: palette entry 0 (the border colour) is red while the frame is computed and
// black from then to the end of the retrace.
#include <cstdint>

#include "runtime/services.h"
#include "state/show_state.h"

namespace retrace {

// The palette index of a dot at depth z, for an object whose viewDistance is D:
// round(256 - z / D * 80), at least 80, low 8 bits. Nearer dots are brighter.
uint8_t dotColour(float z, int16_t viewDistance);

// The stretches of the recorded commands (by bytes consumed) in which a dot-mode frame
// does not wait for the retrace, so the show plays as fast as the machine works.
bool isUnpacedStretch(int16_t bytesConsumed);

void buildScreenRowOffsets(ObjectShowState& show);

// The screen fill that starts every new picture of the show: all 64000 bytes of the
// framebuffer set to the low 8 bits of `colour`; no retrace wait.
void fillScreen(DisplayServices& services, int16_t colour);

void drawPoints(DisplayServices& services, ObjectShowState& show);

}  // namespace retrace
