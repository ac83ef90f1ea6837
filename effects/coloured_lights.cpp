#include "effects/coloured_lights.h"

#include "driver/demo.h"

namespace retrace {

void runColouredLights(Demo& demo) {}

}  // namespace retrace
