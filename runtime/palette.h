#pragma once
// The shared palette operations on the DAC, through its ports.
#include <cstdint>

#include "runtime/services.h"

namespace retrace {

// One DAC entry through the ports: index to 3C8h, then red, green, blue to 3C9h.
void setDacEntry(DisplayServices& services, uint8_t index, uint8_t red, uint8_t green,
                 uint8_t blue);

void readPalette(DisplayServices& services);
void fadeFromColour(DisplayServices& services, int16_t first, int16_t last, int16_t steps,
                    int16_t red, int16_t green, int16_t blue);
void fadeToColour(DisplayServices& services, int16_t first, int16_t last, int16_t steps,
                  int16_t red, int16_t green, int16_t blue);
void setGradient(DisplayServices& services, int16_t first, int16_t last, int16_t red1,
                 int16_t green1, int16_t blue1, int16_t red2, int16_t green2, int16_t blue2);
void setLayerPalettes(DisplayServices& services, PaletteTables& current, PaletteTables& target);
void morphPalette(DisplayServices& services, PaletteTables& current, const PaletteTables& target);

}  // namespace retrace
