#include "effects/sphere_mapping.h"

#include "driver/demo.h"

namespace retrace {

void runSphereMapping(Demo& demo) {}

}  // namespace retrace
