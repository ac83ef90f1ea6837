#include "raycaster/map_walk.h"

#include "driver/demo.h"

namespace retrace {

void runMapWalk(Demo& demo) {}

}  // namespace retrace
