#pragma once
#include <cstdint>

namespace retrace {

struct Demo;

void drawLineArtTitle(Demo& demo, int16_t colour);

}  // namespace retrace
