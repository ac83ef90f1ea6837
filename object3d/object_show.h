#pragma once
#include <cstdint>

namespace retrace {

struct Demo;

void runObjectShow(Demo& demo);

// The driver's preparation right before the show: creates the show's arrays,
// clears the screen, fills waveTable and screenRowOffset.
void prepareObjectShow(Demo& demo);
}  // namespace retrace
