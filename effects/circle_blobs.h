#pragma once
#include <cstdint>

namespace retrace {

struct Demo;

void runCircleBlobs(Demo& demo);

}  // namespace retrace
