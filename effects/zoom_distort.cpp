#include "effects/zoom_distort.h"

#include "driver/demo.h"

namespace retrace {

void runZoomDistort(Demo& demo) {}

}  // namespace retrace
