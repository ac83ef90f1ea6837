#include "screens/any_key_screen.h"

#include "driver/demo.h"

namespace retrace {

void runAnyKeyScreen(Demo& demo) {}

}  // namespace retrace
