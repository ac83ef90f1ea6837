// Loading the walk's grid from its file.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "raycaster/map_file.h"
#include "tests/support/rig.h"

namespace retrace {
namespace {

using testing::Rig;
using testing::scratchDir;

// Loads `bytes` as the map file into a grid whose cells all start at 9.
WalkState loaded(const std::string& test, const std::vector<uint8_t>& bytes) {
    auto dir = scratchDir("walk-map-" + test);
    std::ofstream(dir / "grid.wad", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    Rig rig(VideoMode::Vga320x200x256, dir);
    WalkState w;
    w.mapCells.fill(9);
    loadMap(rig.services, w, "grid.wad");
    EXPECT_TRUE(rig.services.files.empty()) << "the map file is closed again";
    return w;
}

std::vector<uint8_t> grid(int width, int height, int bodyBytes) {
    std::vector<uint8_t> bytes{static_cast<uint8_t>(width), static_cast<uint8_t>(height)};
    for (int i = 0; i < bodyBytes; ++i) bytes.push_back(static_cast<uint8_t>(i * 7 + 3));
    return bytes;
}

TEST(WalkMapFile, FullGridRowByRowFromTheNorthWest) {
    WalkState w = loaded("full", grid(32, 32, 1024));
    for (int r = 0; r < 32; ++r) {
        for (int k = 0; k < 32; ++k) {
            ASSERT_EQ(w.mapCells[r * 32 + k], static_cast<uint8_t>((r * 32 + k) * 7 + 3))
                << r << "," << k;
        }
    }
}

TEST(WalkMapFile, SmallerShortAndEmptyFiles) {
    // 3 x 2: only that rectangle is written, with the file's width as the stride.
    WalkState small = loaded("small", grid(3, 2, 6));
    EXPECT_EQ(small.mapCells[0], 3);
    EXPECT_EQ(small.mapCells[1 * 32 + 0], 3 * 7 + 3);
    EXPECT_EQ(small.mapCells[1 * 32 + 2], 5 * 7 + 3);
    EXPECT_EQ(small.mapCells[1 * 32 + 3], 9);
    EXPECT_EQ(small.mapCells[2 * 32 + 0], 9);

    // A short file: the cells past its end read as open floor.
    WalkState shortFile = loaded("short", grid(32, 32, 10));
    EXPECT_EQ(shortFile.mapCells[9], 9 * 7 + 3);
    EXPECT_EQ(shortFile.mapCells[10], 0);
    EXPECT_EQ(shortFile.mapCells[31 * 32 + 31], 0);

    for (auto [name, bytes] : {std::pair{"w0", grid(0, 32, 40)},
                               {"h0", grid(32, 0, 40)},
                               {"empty", std::vector<uint8_t>{}}}) {
        WalkState w = loaded(name, bytes);
        for (int16_t cell : w.mapCells) ASSERT_EQ(cell, 9) << name;
    }
}

TEST(WalkMapFile, OversizedFileIsClippedToTheGrid) {
    WalkState w = loaded("wide", grid(200, 255, 200 * 255));
    for (int r = 0; r < 32; ++r) {
        for (int k = 0; k < 32; ++k) {
            ASSERT_EQ(w.mapCells[r * 32 + k], static_cast<uint8_t>((r * 200 + k) * 7 + 3))
                << r << "," << k;
        }
    }
    // Nothing beyond the grid was touched.
    for (int16_t v : w.halfTable) ASSERT_EQ(v, 0);
}

}  // namespace
}  // namespace retrace
