#include "object3d/object_show.h"

#include "driver/demo.h"

namespace retrace {

void runObjectShow(Demo& demo) {}

}  // namespace retrace

namespace retrace {

void prepareObjectShow(Demo& demo) {}

}  // namespace retrace
