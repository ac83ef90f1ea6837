#pragma once
#include <cstdint>

namespace retrace {

struct Demo;

void runSphereMapping(Demo& demo);

}  // namespace retrace
