#pragma once
#include <cstdint>

namespace retrace {

struct Demo;

// Runs until a key is typed (then the closing circles), or until Escape is seen.
void runAnyKeyScreen(Demo& demo);

}  // namespace retrace
