#include "screens/line_art_title.h"

#include "driver/demo.h"

namespace retrace {

void drawLineArtTitle(Demo& demo, int16_t colour) {}

}  // namespace retrace
