#pragma once
// Mode sets and the drawing primitives. Coordinates are pixels, (0, 0) top left;
// everything is clipped to the screen; colours use their low 8 bits (above 15 is 15
// in the 640x480 mode). None of these waits for the retrace or polls the keyboard.
#include <cstdint>

#include "display/real.h"
#include "display/services.h"

namespace retrace {

void setMode(Services& sv, VideoMode mode);
void clearScreen(Services& sv);

void line(Services& sv, int x1, int y1, int x2, int y2, int colour);
void outlineBox(Services& sv, int x1, int y1, int x2, int y2, int colour);
void filledBox(Services& sv, int x1, int y1, int x2, int y2, int colour);
void setPixel(Services& sv, int x, int y, int colour);
int readPixel(Services& sv, int x, int y);  // -1 outside the screen
void floodFill(Services& sv, int x, int y, int paint, int border);
void circle(Services& sv, int x, int y, Real radius, int colour);

// Size of the drawable area in the current graphics mode (0 x 0 in the text mode).
int screenWidth(const Services& sv);
int screenHeight(const Services& sv);

}  // namespace retrace
