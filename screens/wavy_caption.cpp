#include "screens/wavy_caption.h"

#include "driver/demo.h"

namespace retrace {

void drawWavyCaption(Demo& demo) {}

}  // namespace retrace
