#include "rasterbars/hidden_part.h"

#include "driver/demo.h"

namespace retrace {

void runHiddenPart(Demo& demo) {}

}  // namespace retrace
