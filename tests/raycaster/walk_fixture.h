#pragma once
// Small grids for the walk's tests: drawn as rows of '#' and '.', the rest of the
// 32 x 32 grid walled.
#include <string>
#include <vector>

#include "raycaster/view.h"
#include "raycaster/walk_state.h"

namespace retrace::testing {

// Rows drawn from (0, 0); cells the drawing does not reach are walls.
inline WalkState walkOn(const std::vector<std::string>& rows) {
    WalkState w;
    w.mapCells.fill(1);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t k = 0; k < rows[r].size(); ++k) {
            w.mapCells[r * 32 + k] = rows[r][k] == '#' ? 1 : 0;
        }
    }
    buildViewTables(w);
    return w;
}

// A grid open everywhere inside its outer ring of walls.
inline WalkState walkInOpenGrid() {
    std::vector<std::string> rows(32, "#" + std::string(30, '.') + "#");
    rows.front() = rows.back() = std::string(32, '#');
    return walkOn(rows);
}

}  // namespace retrace::testing
