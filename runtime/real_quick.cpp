// The quick answers of real_quick.h: the argument reduced by multiples of pi/2 in
// double-double, then Taylor series in doubles, taken far enough that the series' own
// error is below 2^-70, so that what is left is the doubles' rounding, a few units of
// 2^-53, well inside the bounds the callers check.
#include "runtime/real_quick.h"

#include <utility>

namespace retrace {
namespace {

// The series' coefficients (-1)^(n/2) / n!, n = 2..19.
constexpr double term(int n) {
    double f = 1;
    for (int i = 2; i <= n; ++i) f *= i;
    return (n / 2 % 2 == 0 ? 1 : -1) / f;
}
template <int N>
constexpr double kTerm = term(N);
template <int... N>
constexpr double horner(double z, std::integer_sequence<int, N...>) {
    // The terms n = N..., highest first.
    double sum = 0;
    ((sum = kTerm<N> + z * sum), ...);
    return sum;
}

struct SinCos {
    double s, c;
};

// sin r and cos r for |r| <= 0.8: the terms up to r^19 and r^18 (the next are below
// 2^-70 there).
SinCos sinCosSeries(double r) {
    const double z = r * r;
    const double s = horner(z, std::integer_sequence<int, 19, 17, 15, 13, 11, 9, 7, 5, 3>{});
    const double c = horner(z, std::integer_sequence<int, 18, 16, 14, 12, 10, 8, 6, 4, 2>{});
    return {r + r * z * s, 1 + z * c};
}

// pi/2 in three parts, the first two of 33 bits, so that k times either is exact for
// the few multiples that |x| < 8 needs.
constexpr double kHalfPi1 = 0x1.921fb54400000p+0;
constexpr double kHalfPi2 = 0x1.0b4611a600000p-34;
constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// sin x and cos x for |x| < 1024 (x with at most 64 significant bits, as every real
// has): x = k pi/2 + r with |r| a little over pi/4, r as a double-double within some
// 2^-95 of the exact one (k below 2^10 keeps k P1 and k P2 exact), then the series at
// r's high part, corrected by its low part. `reduced` is r's high part.
SinCos sinCosOf(Real x, double* reduced = nullptr) {
    const double hi = toDouble(x);
    const double lo = toDouble(x - Real(hi));  // at most 11 bits: exact
    double nearest = static_cast<double>(static_cast<int>(hi * kTwoOverPi + (hi < 0 ? -0.5 : 0.5)));
    const int k = static_cast<int>(nearest);
    // hi - k P1 is exact (the two within a factor of two, or k = 0), k P2 too.
    const double t1 = hi - k * kHalfPi1;
    const double p2 = -(k * kHalfPi2);
    const double s = t1 + p2;
    const double bb = s - t1;
    const double e = (t1 - (s - bb)) + (p2 - bb);  // the sum's error, exactly
    const double tail = e + (lo - k * kHalfPi3);
    const double rHi = s + tail;
    const double rLo = tail - (rHi - s);
    if (reduced != nullptr) *reduced = rHi;
    const SinCos r = sinCosSeries(rHi);
    const double sine = r.s + rLo * r.c, cosine = r.c - rLo * r.s;
    switch (k & 3) {
        case 0:
            return {sine, cosine};
        case 1:
            return {cosine, -sine};
        case 2:
            return {-sine, -cosine};
        default:
            return {-cosine, sine};
    }
}

bool small(Real x) {
    return x > -8 && x < 8;
}

}  // namespace

bool tanToSingle(Real x, float& out) {
    if (!small(x)) return false;
    const SinCos sc = sinCosOf(x);
    if (sc.c == 0) return false;
    const double t = sc.s / sc.c;
    // The relative error is some 2^-50 (the series', the correction's, the
    // division's), the reals' tangent within 2^-63 of the exact one: when every value
    // within 2^-44 of t rounds to one float, that is the float.
    const double bound = (t < 0 ? -t : t) * 0x1p-44;
    const float below = static_cast<float>(t - bound), above = static_cast<float>(t + bound);
    if (below != above || below - below != 0) return false;  // also infinities and NaNs
    out = below;
    return true;
}

bool sinCosNear(Real x, double& sine, double& cosine) {
    if (!(x > -1024 && x < 1024)) return false;
    double r = 0;
    const SinCos sc = sinCosOf(x, &r);
    // Near a zero of either (r near 0) r's own error, some 2^-95, would count.
    if (!(r > 0x1p-20 || r < -0x1p-20)) return false;
    sine = sc.s;
    cosine = sc.c;
    return true;
}

bool sinCosToSingle(Real x, float& sine, float& cosine) {
    double s = 0, c = 0;
    if (!sinCosNear(x, s, c)) return false;
    // As for the tangent: the doubles within some 2^-50 of the values, the reals'
    // within 2^-63; every value within 2^-44 rounding to one float settles it.
    const auto settled = [](double v, float& out) {
        const double bound = (v < 0 ? -v : v) * 0x1p-44;
        const float below = static_cast<float>(v - bound), above = static_cast<float>(v + bound);
        if (below != above) return false;
        out = below;
        return true;
    };
    float qs = 0, qc = 0;
    if (!settled(s, qs) || !settled(c, qc)) return false;
    sine = qs;
    cosine = qc;
    return true;
}

int16_t sineTimes(Real x, Real amplitude) {
    double sine = 0, cosine = 0;
    int16_t quick = 0;
    if (amplitude > -65536 && amplitude < 65536 && sinCosNear(x, sine, cosine) &&
        roundedNear(sine * toDouble(amplitude), quick)) {
        return quick;
    }
    return toInt16(sin(x) * amplitude);
}

double cosNear(Real y) {
    if (!small(y)) return 0.0 / 0.0;
    return sinCosOf(y).c;
}

}  // namespace retrace
