#pragma once
// Mode sets and the drawing primitives. Coordinates are pixels, (0, 0) top left;
// everything is clipped to the screen; colours use their low 8 bits (above 15 is 15
// in the 640x480 mode). None of these waits for the retrace or polls the keyboard.
#include <cstdint>

#include "runtime/real.h"
#include "runtime/services.h"

namespace retrace {

void setMode(DisplayServices& services, VideoMode mode);
void clearScreen(DisplayServices& services);

void line(DisplayServices& services, int x1, int y1, int x2, int y2, int colour);
void outlineBox(DisplayServices& services, int x1, int y1, int x2, int y2, int colour);
void filledBox(DisplayServices& services, int x1, int y1, int x2, int y2, int colour);
void setPixel(DisplayServices& services, int x, int y, int colour);
int readPixel(DisplayServices& services, int x, int y);  // -1 outside the screen
void floodFill(DisplayServices& services, int x, int y, int paint, int border);
void circle(DisplayServices& services, int x, int y, Real radius, int colour);

// Size of the drawable area in the current graphics mode (0 x 0 in the text mode).
int screenWidth(const DisplayServices& services);
int screenHeight(const DisplayServices& services);

}  // namespace retrace
