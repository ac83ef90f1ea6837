#pragma once
// Quick answers that come out exactly as the reals' own would: a double evaluation,
// with a bound on its error, gives the result wherever no value within the bound
// rounds another way, and says so; elsewhere the caller takes the real path. Doubles
// are the same on every machine the demo is built for (no fused multiply-add), so the
// same arguments take the same path everywhere, and either path gives the same bits.
#include <cstdint>

#include "runtime/real.h"

namespace retrace {

// toSingle(tan(x)) for |x| < 8, when the double evaluation settles it: true and the
// float, or false (outside that range, or within some 2^-44 of a float's rounding
// boundary: about one argument in a million).
bool tanToSingle(Real x, float& out);

// cos(y) for |y| < 8, within 2^-50 of cos(y) as the reals compute it; NaN outside.
double cosNear(Real y);

// sin x and cos x for |x| < 1024, each within 2^-50 of itself (relative) as the reals
// compute it: true, or false outside that range and next to the zeros of either
// (within 2^-20 of a multiple of pi/2, x = 0 too).
bool sinCosNear(Real x, double& sine, double& cosine);

// toInt16(sin(x) * amplitude), from the doubles where they settle it (|amplitude| below
// 2^16 leaves the product within 2^-33 of the reals'), the reals' own path elsewhere.
int16_t sineTimes(Real x, Real amplitude);

// toSingle(sin x) and toSingle(cos x) when sinCosNear settles both: true and the two
// floats, or false (about one argument in a million besides sinCosNear's own).
bool sinCosToSingle(Real x, float& sine, float& cosine);

// toInt16(r) for a real r that `near` is within 2^-30 of, when `near` settles it: true
// and the integer, or false (within 2^-28 of a half, or out of the 16-bit range).
inline bool roundedNear(double near, int16_t& out) {
    if (!(near > -32767.0 && near < 32767.0)) return false;
    double whole = static_cast<double>(static_cast<int32_t>(near));
    if (whole > near) whole -= 1;
    const double fraction = near - whole;  // exact, 0 <= fraction < 1
    const double fromHalf = fraction - 0.5;
    if ((fromHalf < 0 ? -fromHalf : fromHalf) <= 0x1p-28) return false;
    out = static_cast<int16_t>(static_cast<int>(whole) + static_cast<int>(fraction > 0.5));
    return true;
}

// toInt16(Real(n) * c) for the real c that `near` is within 2^-48 of, n within
// +-32767, when `near` settles it: true and the integer, or false (within 2^-28 of a
// half, or out of the 16-bit range).
inline bool roundedProduct(int32_t n, double near, int16_t& out) {
    // n near is within 2^15 2^-48 of the reals' product, and its own rounding and the
    // reals' add less than 2^-37: a margin of 2^-28 from every half leaves one integer.
    return roundedNear(n * near, out);
}

// n / d to the nearest whole number, ties to even, for d > 0: exactly, as toInt32 of a
// sum of whole numbers and such a quotient in reals gives it. A quotient of whole
// numbers below 2^40 is a half exactly (then the reals hold it exactly too) or at least
// 1/(2d) from every half, far beyond the reals' rounding: so toInt32(m + Real(a) / d)
// is roundedQuotient(m d + a, d), and toInt16(Real(a) / d) its value.
constexpr int64_t roundedQuotient(int64_t n, int64_t d) {
    int64_t q = n / d, r = n % d;
    if (r < 0) {
        --q;
        r += d;
    }
    if (2 * r > d || (2 * r == d && (q & 1))) ++q;
    return q;
}

// toInt16(x + Real(a) / t) and toInt16(x - Real(a) * t) for whole numbers x and a
// within +-2^15 and a single t, when the doubles settle them (the walk's crossings of
// the grid lines). In range, the quotient is below 2^16 and the sum below 2^15: each
// double step is within 2^-53 of its value and each real step within 2^-64, some
// 2^-35 in all, inside roundedNear's bound. The product is exact in both.
inline bool roundedSumOfQuotient(int32_t x, int32_t a, float t, int16_t& out) {
    const double q = static_cast<double>(a) / static_cast<double>(t);
    if (!(q > -65536.0 && q < 65536.0)) return false;
    return roundedNear(static_cast<double>(x) + q, out);
}
inline bool roundedDifferenceOfProduct(int32_t x, int32_t a, float t, int16_t& out) {
    return roundedNear(static_cast<double>(x) - static_cast<double>(a) * static_cast<double>(t),
                       out);
}

}  // namespace retrace
