#include "effects/circle_blobs.h"

#include "driver/demo.h"

namespace retrace {

void runCircleBlobs(Demo& demo) {}

}  // namespace retrace
