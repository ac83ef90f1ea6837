#pragma once
#include <cstdint>

namespace retrace {

struct Demo;

void runColouredLights(Demo& demo);

}  // namespace retrace
