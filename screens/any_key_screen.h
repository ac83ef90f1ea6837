#pragma once
#include <cstdint>

namespace retrace {

struct Demo;

void runAnyKeyScreen(Demo& demo);

}  // namespace retrace
