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

// toInt16(Real(n) * c) for the real c that `near` is within 2^-48 of, n within
// +-32767, when `near` settles it: true and the integer, or false (within 2^-28 of a
// half, or out of the 16-bit range).
inline bool roundedProduct(int32_t n, double near, int16_t& out) {
    // n near is within 2^15 2^-48 of the reals' product, and its own rounding and the
    // reals' add less than 2^-37: a margin of 2^-28 from every half leaves one integer.
    const double p = n * near;
    if (!(p > -32767.0 && p < 32767.0)) return false;
    double whole = static_cast<double>(static_cast<int32_t>(p));
    if (whole > p) whole -= 1;
    const double fraction = p - whole;  // exact, 0 <= fraction < 1
    const double fromHalf = fraction - 0.5;
    if ((fromHalf < 0 ? -fromHalf : fromHalf) <= 0x1p-28) return false;
    out = static_cast<int16_t>(static_cast<int>(whole) + static_cast<int>(fraction > 0.5));
    return true;
}

}  // namespace retrace
