#pragma once
#include <cstdint>

namespace retrace {

struct Demo;

void runHiddenPart(Demo& demo);

}  // namespace retrace
