#pragma once
// Everything the ray-casting walk keeps while it runs: the grid, the view tables, the
// per-column results of the caster, the player and the recording reader. It lives only
// while runMapWalk runs; the renderer, the movement and the data tools share it.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/real.h"
#include "support/bits_memo.h"

namespace retrace {

// What the caster needs of one ray heading (a float, in degrees), all a pure function
// of it: its tangent, the heading rounded to whole degrees (which picks the searches
// and their directions), and the two searches' steps along the grid lines (each
// worked out only where its search runs).
struct RayTrig {
    float tangent = 0;
    int16_t degrees = 0;
    int32_t rowStepX = 0;     // the row-line search's x step
    int32_t columnStepY = 0;  // the column-line search's y step
};

// Every column's ray and the cosine of its angle off the heading (as a double within
// 2^-50 of the real one, which settles nearly every distance): a pure function of the
// heading and the angle step, put together once for each heading the walk faces.
struct ColumnTrig {
    bool ready = false;
    float angleStep = 0;
    std::array<float, 320> rayHeading{};
    std::array<RayTrig, 320> ray{};
    std::array<double, 320> cosine{};
};

struct WalkState {
    static constexpr int kGridSize = 32;                            // cells a side
    static constexpr int kCellUnits = 64;                           // world units a cell
    static constexpr int kWorldLimit = kGridSize * kCellUnits - 1;  // 2047
    static constexpr int kOverviewSize = 128;  // texels a side, 16 world units each
    static constexpr int kColumns = 320;
    static constexpr int kRows = 200;

    // The grid, row-major: cell (row r, column k) is mapCells[r * 32 + k]; 1 is a wall.
    std::array<int16_t, kGridSize * kGridSize> mapCells{};

    // View tables.
    std::array<int16_t, 256> halfTable{};
    std::array<int16_t, kRows> shadeTable{};
    std::array<int16_t, kGridSize + 1> rowTimes32{};
    std::array<int16_t, kOverviewSize> rowTimes128{};
    std::array<int16_t, kOverviewSize * kOverviewSize> overviewMap{};

    // Per-column results of castRays (index 320 is declared but unused).
    std::array<int16_t, kColumns + 1> wallDistance{};
    std::array<int16_t, kColumns + 1> wallHeight{};
    std::array<int16_t, kColumns + 1> wallColour{};
    std::array<int16_t, kColumns + 1> wallTop{};
    std::array<int16_t, kColumns + 1> wallBottom{};

    // Player and view.
    int16_t playerX = 96;
    int16_t playerY = 96;
    int16_t playerAngle = 90;  // whole degrees, 0..360, counter-clockwise from east
    int16_t moveSpeed = 3;
    int16_t fieldOfView = 60;
    float angleStep = 0.1875f;
    int16_t projectionDistance = 277;
    int16_t overviewOn = 0;
    int16_t walkFrame = 0;

    // castRays' column trigonometry by heading 0..360, filled as headings come up,
    // from the two memos: the ray headings of all 361 headings are some 7900 floats,
    // and their angles off the heading some 2500, so a turn works out only the few
    // rays at the edge of the view that it has not met before.
    // The tables of the headings faced so far, in the order faced; columnTrigSlot[h] is
    // 1 + the index of heading h's table, or 0 while h has none.
    std::vector<ColumnTrig> columnTrig;
    std::array<int16_t, 361> columnTrigSlot{};
    const ColumnTrig* columnTrigOf(int heading) const {
        const int slot = heading < 0 || heading > 360 ? 0 : columnTrigSlot[heading];
        return slot == 0 ? nullptr : &columnTrig[static_cast<std::size_t>(slot - 1)];
    }
    ColumnTrig* columnTrigOf(int heading) {
        return const_cast<ColumnTrig*>(std::as_const(*this).columnTrigOf(heading));
    }
    void forgetColumnTrig() {
        columnTrig.clear();
        columnTrigSlot.fill(0);
    }
    BitsMemo<RayTrig> rayTrig;     // by the ray heading's float bits
    BitsMemo<Real> offAxisCosine;  // by the double bits of heading - ray heading, where
                                   // the double cosine leaves a distance open
    // Wall heights by distance 1..kHeightMemo-1 for projectionDistance heightMemoFor.
    static constexpr int kHeightMemo = 4096;
    int16_t heightMemoFor = 0;
    std::vector<int16_t> heightMemo;

    // Held keys by scan code, written only by the recording.
    std::array<int16_t, 128> keyState{};

    // Recording reader.
    int16_t holdFrames = 0;
    int16_t keyByte = 0;
    int16_t holdCounter = 0;
    int16_t bytesConsumed = 0;
};

namespace scan {
constexpr int left = 75;
constexpr int right = 77;
constexpr int up = 72;
constexpr int down = 80;
}  // namespace scan

// Marks written into overviewMap under the player.
constexpr int16_t kPositionMark = 64;
constexpr int16_t kTrailMark = 24;

}  // namespace retrace
