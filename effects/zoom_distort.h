#pragma once
#include <cstdint>

namespace retrace {

struct Demo;

void runZoomDistort(Demo& demo);

}  // namespace retrace
