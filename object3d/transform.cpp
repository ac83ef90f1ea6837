#include "object3d/transform.h"

#include <cfloat>
#include <cmath>

#include "runtime/real.h"
#include "runtime/real_quick.h"
#include "support/frame_pass.h"
#include "support/lanes.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

namespace {

// Two doubles narrowed to singles in lanes 0 and 1, by the one instruction: left to
// itself, the compiler takes a narrowing that is widened again, or stored only in part,
// apart lane by lane (an extract, a narrowing and an insert for each lane).
inline v128_t narrowed(v128_t d) {
    v128_t f = wasm_f32x4_demote_f64x2_zero(d);
    __asm__("" : "+r"(f));  // no instruction: hides where f comes from
    return f;
}

}  // namespace
#endif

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

namespace {

// The turn of one point: each step a sum of two products of single-precision values
// (or 16-bit integers) in double, each result stored as single at once.
template <typename D, typename F>
inline void turn(D X, D Y, D Z, D cx, D sx, D cy, D sy, D cz, D sz, F single, D& viewX, D& viewY,
                 D& viewZ) {
    const D x1 = single(X * cy - Z * sy);
    const D z1 = single(X * sy + Z * cy);
    const D y1 = single(Y * cx - z1 * sx);
    viewZ = Y * sx + z1 * cx;
    viewX = cz * x1 - y1 * sz;
    viewY = sz * x1 + y1 * cz;
}

}  // namespace

RETRACE_FRAME_PASS RETRACE_WIDE_LOOP void rotatePoints(ObjectShowState& s) {
    const int n = s.pointCount;
    if (n <= 0) return;
    // Each axis's cosine and sine as singles, from doubles where those settle them.
    const auto turnOf = [](float angle, float& cosine, float& sine) {
        if (sinCosToSingle(angle, sine, cosine)) return;
        Real realSine, realCosine;
        sinAndCos(angle, realSine, realCosine);
        cosine = toSingle(realCosine);
        sine = toSingle(realSine);
    };
    float cx, sx, cy, sy, cz, sz;
    turnOf(s.angleX, cx, sx);
    turnOf(s.angleY, cy, sy);
    turnOf(s.angleZ, cz, sz);
    // Double is enough for every step: each is a sum of two products of single-precision
    // values (or 16-bit integers), and each result is stored as single at once. Extended
    // precision would cost the x87 unit here, four thousand points a frame.
    const double dcx = cx, dsx = sx, dcy = cy, dsy = sy, dcz = cz, dsz = sz;
    int k = 0;
#if defined(__wasm_simd128__)
    // Two points at a time, one in each lane (the compiler's own widening of the loop
    // below takes them apart again lane by lane).
    using D2 = double __attribute__((vector_size(16)));
    const auto singleLanes = [](D2 d) {
        return D2(wasm_f64x2_promote_low_f32x4(narrowed(v128_t(d))));
    };
    const auto load = [](const int16_t* p) {
        return D2(
            wasm_f64x2_convert_low_i32x4(wasm_i32x4_extend_low_i16x8(wasm_v128_load32_zero(p))));
    };
    const auto store = [](float* p, D2 d) { wasm_v128_store64_lane(p, narrowed(v128_t(d)), 0); };
    const D2 vcx = {dcx, dcx}, vsx = {dsx, dsx}, vcy = {dcy, dcy}, vsy = {dsy, dsy},
             vcz = {dcz, dcz}, vsz = {dsz, dsz};
    for (; k + 2 <= n; k += 2) {
        D2 x, y, z;
        turn(load(&s.modelX[k]), load(&s.modelY[k]), load(&s.modelZ[k]), vcx, vsx, vcy, vsy, vcz,
             vsz, singleLanes, x, y, z);
        store(&s.viewX[k], x);
        store(&s.viewY[k], y);
        store(&s.viewZ[k], z);
    }
#endif
    const auto single = [](double d) { return static_cast<double>(static_cast<float>(d)); };
    for (; k < n; ++k) {
        double x, y, z;
        turn<double>(s.modelX[k], s.modelY[k], s.modelZ[k], dcx, dsx, dcy, dsy, dcz, dsz, single, x,
                     y, z);
        s.viewX[k] = static_cast<float>(x);
        s.viewY[k] = static_cast<float>(y);
        s.viewZ[k] = static_cast<float>(z);
    }
}

RETRACE_FRAME_PASS void translatePoints(ObjectShowState& s) {
    const int n = s.pointCount;
    // The position apart: the compiler cannot tell that the stores leave it alone.
    const float x = s.posX, y = s.posY, z = s.posZ;
    for (int k = 0; k < n; ++k) {
        s.viewX[k] += x;
        s.viewY[k] += y;
        s.viewZ[k] += z;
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
RETRACE_FRAME_PASS RETRACE_WIDE_LOOP void projectPoints(ObjectShowState& s) {
    const int n = s.pointCount;
    const float nearLimit = kNearLimit[s.objectId >= 0 && s.objectId <= 6 ? s.objectId : 0];
    int k = 0;
#if defined(__wasm_simd128__)
    // Two points at a time, one in each lane, the same steps as below. The quotient is
    // held to the 16-bit range first (the same, since the bounds are whole numbers), and
    // rounded to a whole number by the addition of 1.5 * 2^52, whose sum's low bits are
    // that number.
    const v128_t limit = wasm_f64x2_splat(nearLimit), one = wasm_f64x2_splat(1.0);
    const v128_t scale = wasm_f64x2_splat(256.0), least = wasm_f64x2_splat(-32768.0),
                 most = wasm_f64x2_splat(32767.0), whole = wasm_f64x2_splat(6755399441055744.0),
                 none = wasm_i16x8_splat(0);
    // The coordinates of the two points in 16-bit lanes 0 and 4.
    const auto coordinates = [&](const float* view, v128_t depth) {
        const v128_t q = wasm_f64x2_mul(
            wasm_f64x2_div(wasm_f64x2_promote_low_f32x4(wasm_v128_load64_zero(view)), depth),
            scale);
        return wasm_f64x2_add(wasm_f64x2_pmin(wasm_f64x2_pmax(q, least), most), whole);
    };
    // Column 0 of two points from their new coordinates where they lie beyond, column 1
    // from the old column 0: the four 16-bit values of the two points in lanes 0..3.
    const auto place = [&](std::array<int16_t, 2>* screen, v128_t coordinate, v128_t beyond) {
        const v128_t old = wasm_v128_load64_zero(screen);
        const v128_t out =
            wasm_v128_bitselect(wasm_i16x8_shuffle(coordinate, coordinate, 0, 0, 4, 4, 4, 4, 4, 4),
                                wasm_i16x8_shuffle(old, old, 0, 0, 2, 2, 2, 2, 2, 2), beyond);
        wasm_v128_store64_lane(screen, out, 0);
    };
    for (; k + 2 <= n; k += 2) {
        const v128_t z = wasm_f64x2_promote_low_f32x4(wasm_v128_load64_zero(&s.viewZ[k]));
        const v128_t far = wasm_f64x2_gt(z, limit);
        const v128_t depth = wasm_v128_bitselect(z, one, far);
        // The points' masks in lanes 0 and 2, for column 0 alone.
        const v128_t beyond = wasm_i16x8_shuffle(far, none, 0, 8, 4, 8, 8, 8, 8, 8);
        place(&s.screenX[k], coordinates(&s.viewX[k], depth), beyond);
        place(&s.screenY[k], coordinates(&s.viewY[k], depth), beyond);
    }
#endif
    for (; k < n; ++k) {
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
