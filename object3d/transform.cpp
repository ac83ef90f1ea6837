#include "object3d/transform.h"

#include <cfloat>
#include <cmath>

#include "runtime/real.h"
#include "support/lanes.h"

// The per-point transform runs in double, the same IEEE arithmetic on every target as
// long as nothing is evaluated in a wider type (and nothing is fused: -ffp-contract=off).
static_assert(FLT_EVAL_METHOD == 0, "double expressions must be evaluated in double");

namespace retrace {

void moveObject(ObjectShowState& s) {
    s.posX += s.velX;
    s.posY += s.velY;
    s.posZ += s.velZ;
    s.angleX += s.spinX;
    s.angleY += s.spinY;
    s.angleZ += s.spinZ;
}

RETRACE_WIDE_LOOP void rotatePoints(ObjectShowState& s) {
    const int n = s.pointCount;
    if (n <= 0) return;
    const float cx = toSingle(cos(Real(s.angleX)));
    const float sx = toSingle(sin(Real(s.angleX)));
    const float cy = toSingle(cos(Real(s.angleY)));
    const float sy = toSingle(sin(Real(s.angleY)));
    const float cz = toSingle(cos(Real(s.angleZ)));
    const float sz = toSingle(sin(Real(s.angleZ)));
    // Double is enough for every step: each is a sum of two products of single-precision
    // values (or 16-bit integers), and each result is stored as single at once. Extended
    // precision would cost the x87 unit here, four thousand points a frame.
    const double dcx = cx, dsx = sx, dcy = cy, dsy = sy, dcz = cz, dsz = sz;
    for (int k = 0; k < n; ++k) {
        const double X = s.modelX[k], Y = s.modelY[k], Z = s.modelZ[k];
        const float x1 = static_cast<float>(X * dcy - Z * dsy);
        const float z1 = static_cast<float>(X * dsy + Z * dcy);
        const float y1 = static_cast<float>(Y * dcx - static_cast<double>(z1) * dsx);
        const float z2 = static_cast<float>(Y * dsx + static_cast<double>(z1) * dcx);
        const double t = x1;
        s.viewX[k] = static_cast<float>(dcz * t - static_cast<double>(y1) * dsz);
        s.viewY[k] = static_cast<float>(dsz * t + static_cast<double>(y1) * dcz);
        s.viewZ[k] = z2;
    }
}

void translatePoints(ObjectShowState& s) {
    const int n = s.pointCount;
    for (int k = 0; k < n; ++k) {
        s.viewX[k] += s.posX;
        s.viewY[k] += s.posY;
        s.viewZ[k] += s.posZ;
    }
}

int16_t projectedCoordinate(double quotientTimes256) {
    const double r = std::rint(quotientTimes256);
    if (r >= -32768.0 && r <= 32767.0) return static_cast<int16_t>(r);
    return r > 0 ? int16_t{32767} : int16_t{-32768};  // NaN cannot arise: z > 0 here
}

namespace {

// projectedCoordinate without a branch, for a quotient that is not NaN.
inline int16_t saturatedCoordinate(double quotientTimes256) {
    double r = std::rint(quotientTimes256);
    r = r < -32768.0 ? -32768.0 : r;
    r = r > 32767.0 ? 32767.0 : r;
    return static_cast<int16_t>(static_cast<int32_t>(r));
}

}  // namespace

// Every point is projected, those at or before the near limit through a depth of 1
// (finite, so that nothing is NaN) and then dropped: a loop without a branch, which
// the compiler widens.
RETRACE_WIDE_LOOP void projectPoints(ObjectShowState& s) {
    const int n = s.pointCount;
    const float nearLimit = kNearLimit[s.objectId >= 0 && s.objectId <= 6 ? s.objectId : 0];
    for (int k = 0; k < n; ++k) {
        const int16_t lastX = s.screenX[k][0], lastY = s.screenY[k][0];
        s.screenX[k][1] = lastX;
        s.screenY[k][1] = lastY;
        const float z = s.viewZ[k];
        const bool beyond = z > nearLimit;
        const double depth = beyond ? static_cast<double>(z) : 1.0;
        // Divide first, then scale: the order the rounding ties depend on.
        const int16_t x = saturatedCoordinate(static_cast<double>(s.viewX[k]) / depth * 256.0);
        const int16_t y = saturatedCoordinate(static_cast<double>(s.viewY[k]) / depth * 256.0);
        s.screenX[k][0] = beyond ? x : lastX;
        s.screenY[k][0] = beyond ? y : lastY;
    }
}

}  // namespace retrace
