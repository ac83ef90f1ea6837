#pragma once
#include <cstdint>

namespace retrace {

struct Demo;

void runPlasmaInBlobs(Demo& demo);

}  // namespace retrace
