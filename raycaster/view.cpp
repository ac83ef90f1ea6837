#include "raycaster/view.h"

#include <algorithm>
#include <optional>

#include "display/real.h"

namespace retrace {

namespace {

const Real kRad = kDegreesPerRadian;
constexpr int kLast = WalkState::kGridSize - 1;

int clampIndex(int i) {
    return std::clamp(i, 0, kLast);
}
// The column-line search folds an index off the grid onto the last row or column,
// which also ends its loop.
int foldIndex(int i) {
    return (i < 0 || i > kLast) ? kLast : i;
}

bool wallCell(const WalkState& w, int row, int column) {
    return w.mapCells[w.rowTimes32[row] + column] == 1;
}

struct Hit {
    int32_t x = 0;
    int32_t y = 0;
};

// Crossings with the horizontal grid lines.
Hit rowLineSearch(const WalkState& w, bool north, float t) {
    const int32_t px = w.playerX, py = w.playerY;
    const int32_t yLine = north ? idiv(py, 64) * 64 - 1 : idiv(py, 64) * 64 + 64;
    const int32_t yStep = north ? -64 : 64;
    const int32_t xCross = toInt16(px + Real(py - yLine) / t);
    if (wallCell(w, clampIndex(idiv(yLine, 64)), clampIndex(idiv(xCross, 64))))
        return {xCross, yLine};

    const int32_t xStep = std::clamp<int32_t>(toInt16(-yStep / Real(t)), -2048, 2048);
    int32_t x = xCross, y = yLine;
    for (;;) {
        x += xStep;
        if (x > 2048 || x < -2048) break;
        y += yStep;
        if (y > 2048 || y < -2048) break;
        const int column = clampIndex(idiv(x, 64));
        const int row = clampIndex(idiv(y, 64));
        if (wallCell(w, row, column) || column == kLast || row == kLast) break;
    }
    return {x, y};
}

// Crossings with the vertical grid lines.
Hit columnLineSearch(const WalkState& w, bool east, float t) {
    const int32_t px = w.playerX, py = w.playerY;
    const int32_t xLine = east ? idiv(px, 64) * 64 + 64 : idiv(px, 64) * 64 - 1;
    const int32_t xStep = east ? 64 : -64;
    const int32_t yCross = toInt16(py - Real(xLine - px) * t);
    if (wallCell(w, clampIndex(idiv(yCross, 64)), clampIndex(idiv(xLine, 64))))
        return {xLine, yCross};

    const int32_t yStep = toInt16(-xStep * Real(t));
    int32_t x = xLine, y = yCross;
    for (;;) {
        x += xStep;
        y += yStep;
        const int column = foldIndex(idiv(x, 64));
        const int row = foldIndex(idiv(y, 64));
        if (wallCell(w, row, column) || column == kLast || row == kLast) break;
    }
    return {x, y};
}

// One row of the scene: a strip covers the rows strictly between its top and bottom.
// Written with a mask and unaliased pointers so that the compiler does the row in
// wide steps.
void sceneRow(uint8_t* __restrict row, const int16_t* __restrict top,
              const int16_t* __restrict bottom, const int16_t* __restrict colour, int16_t y,
              int16_t shade) {
    for (int x = 0; x < WalkState::kColumns; ++x) {
        const int16_t wall = static_cast<int16_t>(-((top[x] < y) & (y < bottom[x])));
        row[x] = static_cast<uint8_t>((colour[x] & wall) | (shade & ~wall));
    }
}

int32_t distanceTo(const WalkState& w, Hit h) {
    const Real dx = Real(w.playerX) - h.x;
    const Real dy = Real(w.playerY) - h.y;
    return toInt16(sqrt(dx * dx + dy * dy));
}

}  // namespace

int16_t projectionDistanceFor(int16_t fieldOfView) {
    return toInt16(160 / tan(Real(idiv(fieldOfView, 2)) / kRad));
}

void buildViewTables(WalkState& w) {
    for (int v = 0; v < 256; ++v) w.halfTable[v] = static_cast<int16_t>(v / 2);
    for (int r = 0; r <= WalkState::kGridSize; ++r) w.rowTimes32[r] = static_cast<int16_t>(r * 32);
    for (int i = 0; i < WalkState::kOverviewSize; ++i)
        w.rowTimes128[i] = static_cast<int16_t>(i * 128);
    for (int i = 0; i < WalkState::kOverviewSize; ++i) {
        for (int j = 0; j < WalkState::kOverviewSize; ++j) {
            w.overviewMap[w.rowTimes128[i] + j] =
                wrap16(w.mapCells[w.rowTimes32[i / 4] + j / 4] * 128);
        }
    }
    // Ceiling and floor: the grey of a floor point seen at angle u below the horizon
    // from an eye 24 units up, darkening to black towards the horizon.
    float u = 0.0f;
    for (int i = 0; i < 100; ++i) {
        if (u == 0.0f) u = 0.01f;
        const float d = toSingle(24 / sin(Real(u) / kRad));
        const float v = toSingle(255 - Real(d));
        const int16_t g = v < 0.0f ? int16_t{0} : toInt16(v);
        w.shadeTable[99 - i] = g;
        w.shadeTable[100 + i] = g;
        u = toSingle(Real(u) + Real(0.32f));
    }
}

float firstRayHeading(int16_t playerAngle) {
    float a = toSingle(Real(playerAngle) + Real(32.2f));
    if (a > 360.0f) a = toSingle(Real(32.2f) - (360 - playerAngle));
    return a;
}

float nextRayHeading(float a, float angleStep) {
    a = toSingle(Real(a) - angleStep);
    // Below 0 the sweep restarts at 358.8, not a + 360: it jumps across east.
    if (a < 0.0f) a = 358.8f;
    return a;
}

namespace {

void fillColumnTrig(ColumnTrig& c, int16_t playerAngle, float angleStep) {
    float a = firstRayHeading(playerAngle);
    for (int n = 0; n < WalkState::kColumns; ++n) {
        a = nextRayHeading(a, angleStep);
        c.tangent[n] = toSingle(tan(Real(a) / kRad));
        c.cosine[n] = cos((Real(playerAngle) - a) / kRad);
    }
    c.angleStep = angleStep;
    c.ready = true;
}

// A heading outside 0..360 (never in the demo) gets its trigonometry in `scratch`.
const ColumnTrig& columnTrig(WalkState& w, std::optional<ColumnTrig>& scratch) {
    if (w.playerAngle < 0 || w.playerAngle > 360) {
        fillColumnTrig(scratch.emplace(), w.playerAngle, w.angleStep);
        return *scratch;
    }
    if (w.columnTrig.empty()) w.columnTrig.resize(361);
    ColumnTrig& c = w.columnTrig[w.playerAngle];
    if (!c.ready || c.angleStep != w.angleStep) fillColumnTrig(c, w.playerAngle, w.angleStep);
    return c;
}

}  // namespace

void castRays(WalkState& w) {
    std::optional<ColumnTrig> scratch;
    const ColumnTrig& trig = columnTrig(w, scratch);
    float a = firstRayHeading(w.playerAngle);
    for (int n = 0; n < WalkState::kColumns; ++n) {
        a = nextRayHeading(a, w.angleStep);
        const int q = toInt16(a);
        const float t = trig.tangent[n];

        const bool rowSearch = q != 0 && q != 180 && q != 360;
        const bool columnSearch = q != 90 && q != 270;
        Hit rowHit, columnHit;
        if (rowSearch) rowHit = rowLineSearch(w, q > 0 && q < 180, t);
        if (columnSearch) columnHit = columnLineSearch(w, q > 270 || q < 90, t);
        if (!columnSearch) columnHit = rowHit;
        if (!rowSearch) rowHit = columnHit;

        const int32_t nearest = std::min(distanceTo(w, rowHit), distanceTo(w, columnHit));
        // The cosine of the ray's angle off the heading takes out the fish-eye bulge.
        const int16_t distance = toInt16(nearest * trig.cosine[n]);
        const int16_t height =
            std::min<int16_t>(toInt16(Real(w.projectionDistance) / distance * 64), 200);
        w.wallDistance[n] = distance;
        w.wallHeight[n] = height;
        w.wallColour[n] = static_cast<int16_t>(std::max(0, 254 - distance / 2));
        w.wallTop[n] = static_cast<int16_t>((200 - height) / 2);
        w.wallBottom[n] = static_cast<int16_t>(w.wallTop[n] + height);
    }
}

void markPlayerTexel(WalkState& w, int16_t mark) {
    const int x = w.playerX, y = w.playerY;
    if (x < 0 || x > WalkState::kWorldLimit || y < 0 || y > WalkState::kWorldLimit) return;
    w.overviewMap[w.rowTimes128[y / 16] + x / 16] = mark;
}

void presentView(WalkState& w, uint8_t* framebuffer) {
    constexpr int kOverview = WalkState::kOverviewSize;
    const bool overview = w.overviewOn == 1;
    const int16_t* top = w.wallTop.data();
    const int16_t* bottom = w.wallBottom.data();
    const int16_t* colour = w.wallColour.data();
    for (int y = 0; y < WalkState::kRows; ++y) {
        uint8_t* row = framebuffer + y * WalkState::kColumns;
        const int16_t shade = w.shadeTable[y];
        sceneRow(row, top, bottom, colour, static_cast<int16_t>(y), shade);
        if (overview && y < kOverview) {
            const int16_t* texels = w.overviewMap.data() + w.rowTimes128[y];
            for (int x = 0; x < kOverview; ++x) {
                row[x] = static_cast<uint8_t>(texels[x] + w.halfTable[row[x]]);
            }
        }
    }
    markPlayerTexel(w, kTrailMark);
}

}  // namespace retrace
