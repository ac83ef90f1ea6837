/*
 * Replays a recorded walk until it ends or a key arrives.
 */
#pragma once
#include <cstdint>

namespace retrace {

struct Demo;

void runMapWalk(Demo& demo);

}  // namespace retrace
