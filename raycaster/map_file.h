#pragma once
#include <string_view>

#include "raycaster/walk_state.h"
#include "runtime/services.h"

namespace retrace {

// Reads the grid: W and H in the first two bytes, then W x H cell bytes row by row.
// A file wider or taller than the grid is clipped to its 32 x 32 cells; cells the file
// does not cover keep what they held.
void loadMap(DisplayServices& services, WalkState& walk, std::string_view fileName);

}  // namespace retrace
