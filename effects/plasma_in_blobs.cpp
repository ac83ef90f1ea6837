#include "effects/plasma_in_blobs.h"

#include "driver/demo.h"

namespace retrace {

void runPlasmaInBlobs(Demo& demo) {}

}  // namespace retrace
