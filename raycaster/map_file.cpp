#include "raycaster/map_file.h"

#include <algorithm>

#include "runtime/files.h"

namespace retrace {

namespace {
constexpr int kMapFile = 1;
}

void loadMap(DisplayServices& services, WalkState& walk, std::string_view fileName) {
    openFile(services, fileName, kMapFile);
    const int width = readBytesAt(services, kMapFile, 1, 1)[0];
    const int height = readBytesAt(services, kMapFile, 2, 1)[0];
    // The file's own width stays the stride, so a wide file still lands row by row;
    // only the cells that fit the grid are read.
    const int rows = std::min(height, WalkState::kGridSize);
    const int columns = std::min(width, WalkState::kGridSize);
    for (int r = 0; r < rows; ++r) {
        for (int k = 0; k < columns; ++k) {
            const int32_t offset = 2 + r * width + k;
            walk.mapCells[r * WalkState::kGridSize + k] =
                readBytesAt(services, kMapFile, offset + 1, 1)[0];
        }
    }
    closeFile(services, kMapFile);
}

}  // namespace retrace
