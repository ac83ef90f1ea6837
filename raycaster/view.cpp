#include "raycaster/view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "runtime/real.h"
#include "runtime/real_quick.h"
#include "support/frame_pass.h"
#include "support/lanes.h"

namespace retrace {

namespace {

using lanes::I16;
using lanes::I8;
using lanes::kI16;
using lanes::kU8;
using lanes::load;
using lanes::narrow;
using lanes::U8;

const Real kRad = kDegreesPerRadian;
constexpr int16_t kNoHeight = INT16_MIN;       // a wall height not worked out yet
constexpr int32_t kStepOverflows = INT32_MIN;  // a grid step out of the 16-bit range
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
Hit rowLineSearch(const WalkState& w, bool north, float t, int32_t xStep) {
    const int32_t px = w.playerX, py = w.playerY;
    const int32_t yLine = north ? idiv(py, 64) * 64 - 1 : idiv(py, 64) * 64 + 64;
    const int32_t yStep = north ? -64 : 64;
    int16_t quick = 0;
    const int32_t xCross =
        roundedSumOfQuotient(px, py - yLine, t, quick) ? quick : toInt16(px + Real(py - yLine) / t);
    if (wallCell(w, clampIndex(idiv(yLine, 64)), clampIndex(idiv(xCross, 64))))
        return {xCross, yLine};

    if (xStep == kStepOverflows) realOverflow();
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
Hit columnLineSearch(const WalkState& w, bool east, float t, int32_t yStep) {
    const int32_t px = w.playerX, py = w.playerY;
    const int32_t xLine = east ? idiv(px, 64) * 64 + 64 : idiv(px, 64) * 64 - 1;
    const int32_t xStep = east ? 64 : -64;
    int16_t quick = 0;
    const int32_t yCross = roundedDifferenceOfProduct(py, xLine - px, t, quick)
                               ? quick
                               : toInt16(py - Real(xLine - px) * t);
    if (wallCell(w, clampIndex(idiv(yCross, 64)), clampIndex(idiv(xLine, 64))))
        return {xLine, yCross};

    if (yStep == kStepOverflows) realOverflow();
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

// The squared distance to a hit, exact: every coordinate lies within 17 bits.
int64_t squaredDistanceTo(const WalkState& w, Hit h) {
    const int64_t dx = w.playerX - h.x;
    const int64_t dy = w.playerY - h.y;
    return dx * dx + dy * dy;
}

// The nearer hit's distance: the square root of the squared distance stored into a
// 16-bit integer, for both hits, and the smaller taken. Rounding is monotonic, so that
// is the root of the smaller square; and the root of a whole number is never within
// 2.7e-6 of a half (n - (k + 1/2)^2 is at least 1/4 from zero, and n < 2^31 here), far
// beyond the error of a double's root: the double gives the same integer as the real.
// A distance that overflows the 16 bits is fatal, whichever of the two it is.
int32_t nearestDistance(const WalkState& w, Hit a, Hit b) {
    const int64_t na = squaredDistanceTo(w, a), nb = squaredDistanceTo(w, b);
    // sqrt(n) rounds to 32768 or more from n = 32767.5^2 = 1073709056.25 on.
    if (std::max(na, nb) > 1073709056) realOverflow();
    return static_cast<int32_t>(std::sqrt(static_cast<double>(std::min(na, nb))) + 0.5);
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

// A step stored into a 16-bit integer, or kStepOverflows where that is fatal (only
// once the search takes a step, as it was when the step was worked out there).
int32_t stepOf(Real step) {
    const Real whole = roundEven(step);
    return whole >= -32768 && whole <= 32767 ? toInt16(step) : kStepOverflows;
}

RayTrig rayTrigFor(float a) {
    RayTrig r;
    const Real angle = Real(a) / kRad;
    if (!tanToSingle(angle, r.tangent)) r.tangent = toSingle(tan(angle));
    r.degrees = toInt16(a);
    const int q = r.degrees;
    if (q != 0 && q != 180 && q != 360) {
        const int32_t yStep = q > 0 && q < 180 ? -64 : 64;
        const int32_t x = stepOf(-yStep / Real(r.tangent));
        r.rowStepX = x == kStepOverflows ? x : std::clamp<int32_t>(x, -2048, 2048);
    }
    if (q != 90 && q != 270) {
        const int32_t xStep = q > 270 || q < 90 ? 64 : -64;
        r.columnStepY = stepOf(-xStep * Real(r.tangent));
    }
    return r;
}

uint64_t bitsOf(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

uint64_t bitsOf(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// heading - a as a double, when that is exact (always in the walk). Below 2^40 a float
// larger than the heading leaves an exact difference, and for a smaller one the
// difference taken back off the heading is exact, so it gives a back just when the
// difference was exact.
bool offAxisOf(int heading, float a, double& d) {
    if (!(std::fabs(a) < 0x1p40f)) return false;
    d = static_cast<double>(heading) - static_cast<double>(a);
    return static_cast<double>(heading) - d == static_cast<double>(a);
}

// cos((heading - a) / 57.3) as a double within 2^-50 of the real one.
double offAxisCosineNear(int16_t heading, float a) {
    return cosNear((Real(heading) - a) / kRad);
}

// The real one, memoised by the exact difference: wanted only where the double leaves
// a distance's rounding open.
Real offAxisCosine(WalkState& w, int16_t heading, float a) {
    const auto compute = [&] { return cos((Real(heading) - a) / kRad); };
    double d = 0;
    if (!offAxisOf(heading, a, d)) return compute();
    return w.offAxisCosine.get(bitsOf(d), compute);
}

// The table of another heading, when it is ready for the same angle step.
const ColumnTrig* readyTable(const WalkState& w, int heading, float angleStep) {
    const ColumnTrig* c = w.columnTrigOf(heading);
    return c != nullptr && c->ready && c->angleStep == angleStep ? c : nullptr;
}

// A turn meets most of its rays in the tables of the headings beside it: three
// degrees on, the sweep runs through the same floats some columns along (16 at the
// walk's 3/16 of a degree a column), and one degree on, the angles off the heading are
// the same column by column. Whatever a neighbour holds is taken when its bits are
// those wanted; the rest comes from the memos.
void fillColumnTrig(WalkState& w, ColumnTrig& c, int16_t playerAngle, float angleStep) {
    constexpr int kColumns = WalkState::kColumns;
    const int shift =
        angleStep > 0.01f && angleStep < 3.0f ? static_cast<int>(3.0f / angleStep) : 0;
    const ColumnTrig* back = shift > 0 ? readyTable(w, playerAngle - 3, angleStep) : nullptr;
    const ColumnTrig* ahead = shift > 0 ? readyTable(w, playerAngle + 3, angleStep) : nullptr;
    const ColumnTrig* left = readyTable(w, playerAngle - 1, angleStep);
    const ColumnTrig* right = readyTable(w, playerAngle + 1, angleStep);
    const auto sameOffAxis = [](const ColumnTrig* t, int heading, int n, double d) {
        double e = 0;
        return t != nullptr && offAxisOf(heading, t->rayHeading[n], e) && e == d;
    };
    float a = firstRayHeading(playerAngle);
    for (int n = 0; n < kColumns; ++n) {
        a = nextRayHeading(a, angleStep);
        c.rayHeading[n] = a;
        const uint64_t bits = bitsOf(a);
        if (back != nullptr && n >= shift && bitsOf(back->rayHeading[n - shift]) == bits) {
            c.ray[n] = back->ray[n - shift];
        } else if (ahead != nullptr && n + shift < kColumns &&
                   bitsOf(ahead->rayHeading[n + shift]) == bits) {
            c.ray[n] = ahead->ray[n + shift];
        } else {
            c.ray[n] = w.rayTrig.get(bits, [a] { return rayTrigFor(a); });
        }
        double d = 0;
        if (offAxisOf(playerAngle, a, d) && sameOffAxis(left, playerAngle - 1, n, d)) {
            c.cosine[n] = left->cosine[n];
        } else if (offAxisOf(playerAngle, a, d) && sameOffAxis(right, playerAngle + 1, n, d)) {
            c.cosine[n] = right->cosine[n];
        } else {
            c.cosine[n] = offAxisCosineNear(playerAngle, a);
        }
    }
    c.angleStep = angleStep;
    c.ready = true;
}

// A heading outside 0..360 (never in the demo) gets its trigonometry in `scratch`.
const ColumnTrig& columnTrig(WalkState& w, std::optional<ColumnTrig>& scratch) {
    if (w.playerAngle < 0 || w.playerAngle > 360) {
        fillColumnTrig(w, scratch.emplace(), w.playerAngle, w.angleStep);
        return *scratch;
    }
    if (w.columnTrigOf(w.playerAngle) == nullptr) {
        // Room for every heading at once, so that no table moves while a turn reads it.
        w.columnTrig.reserve(361);
        w.columnTrig.emplace_back();
        w.columnTrigSlot[static_cast<std::size_t>(w.playerAngle)] =
            static_cast<int16_t>(w.columnTrig.size());
    }
    ColumnTrig& c = *w.columnTrigOf(w.playerAngle);
    if (!c.ready || c.angleStep != w.angleStep) fillColumnTrig(w, c, w.playerAngle, w.angleStep);
    return c;
}

// min(round(projectionDistance / distance * 64), 200), remembered for the distances
// a view meets (1..kHeightMemo-1).
int16_t wallHeightAt(WalkState& w, int16_t distance) {
    const auto compute = [&] {
        return std::min<int16_t>(toInt16(Real(w.projectionDistance) / distance * 64), 200);
    };
    if (distance < 1 || distance >= WalkState::kHeightMemo) return compute();
    if (w.heightMemoFor != w.projectionDistance || w.heightMemo.empty()) {
        w.heightMemo.assign(WalkState::kHeightMemo, kNoHeight);
        w.heightMemoFor = w.projectionDistance;
    }
    int16_t& h = w.heightMemo[static_cast<std::size_t>(distance)];
    if (h == kNoHeight) h = compute();
    return h;
}

}  // namespace

RETRACE_FRAME_PASS void castRays(WalkState& w) {
    std::optional<ColumnTrig> scratch;
    const ColumnTrig& trig = columnTrig(w, scratch);
    for (int n = 0; n < WalkState::kColumns; ++n) {
        const RayTrig& ray = trig.ray[n];
        const int q = ray.degrees;

        const bool rowSearch = q != 0 && q != 180 && q != 360;
        const bool columnSearch = q != 90 && q != 270;
        Hit rowHit, columnHit;
        if (rowSearch) rowHit = rowLineSearch(w, q > 0 && q < 180, ray.tangent, ray.rowStepX);
        if (columnSearch)
            columnHit = columnLineSearch(w, q > 270 || q < 90, ray.tangent, ray.columnStepY);
        if (!columnSearch) columnHit = rowHit;
        if (!rowSearch) rowHit = columnHit;

        const int32_t nearest = nearestDistance(w, rowHit, columnHit);
        // The cosine of the ray's angle off the heading takes out the fish-eye bulge.
        int16_t distance = 0;
        if (!roundedProduct(nearest, trig.cosine[n], distance))
            distance = toInt16(nearest * offAxisCosine(w, w.playerAngle, trig.rayHeading[n]));
        const int16_t height = wallHeightAt(w, distance);
        w.wallDistance[n] = distance;
        w.wallHeight[n] = height;
        w.wallColour[n] = static_cast<int16_t>(std::max(0, 254 - distance / 2));
        w.wallTop[n] = static_cast<int16_t>((200 - height) / 2);
        w.wallBottom[n] = static_cast<int16_t>(w.wallTop[n] + height);
    }
}

int playerTexel(const WalkState& w) {
    const int x = w.playerX, y = w.playerY;
    if (x < 0 || x > WalkState::kWorldLimit || y < 0 || y > WalkState::kWorldLimit) return -1;
    return w.rowTimes128[y / 16] + x / 16;
}

void markPlayerTexel(WalkState& w, int16_t mark) {
    if (const int texel = playerTexel(w); texel >= 0) w.overviewMap[texel] = mark;
}

void presentView(WalkState& w, uint8_t* framebuffer) {
    drawView(w, framebuffer);
    markPlayerTexel(w, kTrailMark);
}

RETRACE_FRAME_PASS void drawView(const WalkState& w, uint8_t* framebuffer) {
    constexpr int kColumns = WalkState::kColumns;
    constexpr int kOverview = WalkState::kOverviewSize;
    // A strip covers the rows strictly between its top and bottom. For the rows 0..199
    // a top below -1 or above 199 and a bottom below 0 or above 200 cover the same rows
    // as the nearest of those bounds, so both fit in a signed byte once 100 is taken
    // off, and sixteen pixels are tested at once; a pixel keeps the colour's low byte.
    alignas(16) int8_t top[kColumns];
    alignas(16) int8_t bottom[kColumns];
    alignas(16) uint8_t colour[kColumns];
    for (int x = 0; x < kColumns; ++x) {
        top[x] = static_cast<int8_t>(std::clamp<int>(w.wallTop[x], -1, 199) - 100);
        bottom[x] = static_cast<int8_t>(std::clamp<int>(w.wallBottom[x], 0, 200) - 100);
        colour[x] = static_cast<uint8_t>(w.wallColour[x]);
    }
    const bool overview = w.overviewOn == 1;
    for (int y = 0; y < WalkState::kRows; ++y) {
        uint8_t* row = framebuffer + y * kColumns;
        const I8 level = I8{} + static_cast<int8_t>(y - 100);
        const U8 shade = U8{} + static_cast<uint8_t>(w.shadeTable[y]);
        // The overview's texel plus the scene's pixel halved (halfTable's v / 2), in
        // eight bits.
        const int16_t* texels =
            overview && y < kOverview ? w.overviewMap.data() + w.rowTimes128[y] : nullptr;
        for (int x = 0; x < kColumns; x += kU8) {
            const U8 wall =
                reinterpret_cast<U8>((load<I8>(top + x) < level) & (level < load<I8>(bottom + x)));
            U8 pixel = (load<U8>(colour + x) & wall) | (shade & ~wall);
            if (texels != nullptr && x < kOverview)
                pixel = narrow(load<I16>(texels + x), load<I16>(texels + x + kI16)) + (pixel >> 1);
            std::memcpy(row + x, &pixel, sizeof pixel);
        }
    }
}

}  // namespace retrace
