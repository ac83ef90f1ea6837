// The demo's transcendental functions, from Real's correctly rounded operations alone,
// so that every machine computes the same bits.
//
// Each function works in double-extended arithmetic: a pair of reals (hi, lo) whose
// sum carries about 128 bits, built from error-free sums and products (Knuth's two-sum,
// Dekker's product with a 32-bit split, both exact for the 64-bit significand). The
// argument is reduced against a 192-bit constant, the leading terms of the series are
// taken in pairs and the small tail in plain reals, and the pair is rounded once at the
// end. The result is within one unit in the last place, and correctly rounded unless
// the exact value lies within some 2^-100 of a midpoint between two reals.
#include <array>
#include <cstdint>

#include "runtime/real.h"

namespace retrace {
namespace {

// The pair arithmetic inlined: called out of line, every real would go through memory.
// (A build held to a size may leave that to the compiler.)
#ifndef RETRACE_INLINE
#define RETRACE_INLINE [[gnu::always_inline]] inline
#endif

struct Pair {
    Real hi, lo;
};

#if RETRACE_REAL_IS_SOFT
// The software real takes the error-free steps below in one step each where it knows
// their result (the same bits), the steps themselves elsewhere.
using ExactStep = bool (*)(soft::Extended, soft::Extended, soft::Extended&, soft::Extended&);
RETRACE_INLINE bool inOneStep(ExactStep step, Real a, Real b, Pair& out) {
    soft::Extended hi, lo;
    if (!step({a.significand(), a.signExponent()}, {b.significand(), b.signExponent()}, hi, lo)) {
        return false;
    }
    out = {Real::fromBits(hi.se, hi.sig), Real::fromBits(lo.se, lo.sig)};
    return true;
}
#endif

RETRACE_INLINE Pair twoSum(Real a, Real b) {
#if RETRACE_REAL_IS_SOFT
    if (Pair p; inOneStep(soft::twoSum, a, b, p)) return p;
#endif
    const Real s = a + b;
    const Real bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// |a| >= |b| (or a zero).
RETRACE_INLINE Pair fastTwoSum(Real a, Real b) {
#if RETRACE_REAL_IS_SOFT
    if (Pair p; inOneStep(soft::fastTwoSum, a, b, p)) return p;
#endif
    const Real s = a + b;
    return {s, b - (s - a)};
}

// a = hi + lo, each half of the significand, so that their products are exact.
RETRACE_INLINE void split(Real a, Real& hi, Real& lo) {
    const Real c = Real(4294967297.0) * a;  // 2^32 + 1
    hi = c - (c - a);
    lo = a - hi;
}

RETRACE_INLINE Pair twoProd(Real a, Real b) {
#if RETRACE_REAL_IS_SOFT
    if (Pair p; inOneStep(soft::twoProd, a, b, p)) return p;
#endif
    const Real p = a * b;
    Real ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

RETRACE_INLINE Pair neg(Pair x) {
    return {-x.hi, -x.lo};
}

RETRACE_INLINE Pair add(Pair x, Pair y) {
    Pair s = twoSum(x.hi, y.hi);
    const Pair t = twoSum(x.lo, y.lo);
    s = fastTwoSum(s.hi, s.lo + t.hi);
    return fastTwoSum(s.hi, s.lo + t.lo);
}

RETRACE_INLINE Pair add(Pair x, Real y) {
    const Pair s = twoSum(x.hi, y);
    return fastTwoSum(s.hi, s.lo + x.lo);
}

RETRACE_INLINE Pair mul(Pair x, Pair y) {
    const Pair p = twoProd(x.hi, y.hi);
    return fastTwoSum(p.hi, p.lo + (x.hi * y.lo + x.lo * y.hi));
}

RETRACE_INLINE Pair mul(Pair x, Real y) {
    const Pair p = twoProd(x.hi, y);
    return fastTwoSum(p.hi, p.lo + x.lo * y);
}

RETRACE_INLINE Pair half(Pair x) {
    return {x.hi / 2, x.lo / 2};
}

RETRACE_INLINE Pair div(Pair x, Pair y) {
    const Real q1 = x.hi / y.hi;
    Pair r = add(x, neg(mul(y, q1)));
    const Real q2 = r.hi / y.hi;
    r = add(r, neg(mul(y, q2)));
    const Real q3 = r.hi / y.hi;
    return add(fastTwoSum(q1, q2), q3);
}

// x / y rounded once: the quotient of the high parts, corrected by the remainder of
// the whole pairs (q y.hi is exact as a pair, and s.hi - its high part is exact).
RETRACE_INLINE Real quotient(Pair x, Pair y) {
    const Real q = x.hi / y.hi;
    const Pair p = twoProd(q, y.hi);
    const Real remainder = (((x.hi - p.hi) - p.lo) + x.lo) - q * y.lo;
    return q + remainder / y.hi;
}

RETRACE_INLINE Real rounded(Pair x) {
    return x.hi + x.lo;
}

RETRACE_INLINE Real abs(Real x) {
    return x < 0 ? -x : x;
}

// 2^n for the exponents of normal numbers.
Real powerOfTwo(int n) {
    return Real::fromBits(static_cast<uint16_t>(soft::kBias + n), soft::kTopBit);
}

// A whole real's residue modulo 64, from its bits.
int residue64(Real k) {
    const uint64_t sig = k.significand();
    const int e = (k.signExponent() & soft::kExponentMask) - soft::kBias;
    if (k == 0 || e >= 69) return 0;
    const uint64_t low = e >= 63 ? sig << (e - 63) : sig >> (63 - e);
    const int j = static_cast<int>(low & 63);
    return k < 0 ? (64 - j) & 63 : j;
}

// Constants to 192 bits, three reals each, from their bit fields.
const std::array<Real, 3> kPiOver32{Real::fromBits(0x3FFB, 0xC90FDAA22168C235),
                                    Real::fromBits(0xBFB9, 0xECE675D1FC8F8CBB),
                                    Real::fromBits(0xBF78, 0xB7ED8FBBACC19C60)};
const Real kThirtyTwoOverPi = Real::fromBits(0x4002, 0xA2F9836E4E44152A);
const std::array<Real, 3> kLn2Over64{Real::fromBits(0x3FF8, 0xB17217F7D1CF79AC),
                                     Real::fromBits(0xBFB6, 0xD871319FF0342543),
                                     Real::fromBits(0x3F70, 0xF343267298B62D8A)};
const Real kSixtyFourOverLn2 = Real::fromBits(0x4005, 0xB8AA3B295C17F0BC);
// The same constants as three parts of which the first two have short significands
// (45, 46; 44, 43; 48, 44 bits), so that their products by the reductions' whole
// multipliers (below 2^17, 2^20 and 2^15) are exact.
const std::array<Real, 3> kPiOver32Short{Real::fromBits(0x3FFB, 0xC90FDAA221680000),
                                         Real::fromBits(0x3FCB, 0xC234C4C6628C0000),
                                         Real::fromBits(0xBF9A, 0xFE47C65DADFB63EF)};
const std::array<Real, 3> kLn2Over64Short{Real::fromBits(0x3FF8, 0xB17217F7D1D00000),
                                          Real::fromBits(0xBFC8, 0x8654361C4C600000),
                                          Real::fromBits(0xBF9B, 0xFF81A12A17E1979B)};
const std::array<Real, 3> kLn2Short{Real::fromBits(0x3FFE, 0xB17217F7D1CF0000),
                                    Real::fromBits(0x3FCD, 0xF35793C767300000),
                                    Real::fromBits(0x3F98, 0xFCBDABD03CD0C99D)};

// Sums a series term by term until the terms no longer reach the pair's last bit.
template <typename NextTerm>
Pair sumSeries(Pair first, NextTerm next) {
    Pair sum = first, term = first;
    for (int n = 1; n < 60; ++n) {
        term = next(term, n);
        sum = add(sum, term);
        if (abs(term.hi) < abs(sum.hi) * powerOfTwo(-130)) break;
    }
    return sum;
}

// sin(j pi/32) for j = 0..63, from the series at the points of the first quadrant.
struct SineTable {
    std::array<Pair, 64> sine;
    SineTable() {
        std::array<Pair, 17> quadrant;
        for (int j = 0; j <= 16; ++j) {
            const Pair a = mul(Pair{kPiOver32[0], kPiOver32[1]}, Real(j));
            const Pair a2 = mul(a, a);
            quadrant[j] = j == 0 ? Pair{} : sumSeries(a, [&](Pair t, int n) {
                return neg(div(mul(t, a2), Pair{Real((2 * n) * (2 * n + 1)), 0}));
            });
        }
        for (int j = 0; j < 64; ++j) {
            const int q = j % 32;
            const Pair s = quadrant[q <= 16 ? q : 32 - q];
            sine[j] = j < 32 ? s : neg(s);
        }
    }
};

const SineTable& sineTable() {
    static const SineTable table;
    return table;
}

struct SinCos {
    Pair s, c;
};

// sin x and cos x as pairs: x = k pi/32 + r, |r| <= pi/64, then the sum formulas
// with the table's sine and cosine of k pi/32 and the series of r.
SinCos sinCos(Real x, bool wantSine, bool wantCosine) {
    const Real k = roundEven(x * kThirtyTwoOverPi);
    Pair r;
    if (abs(k) < 131072) {
        // x - k P1 is exact (the two are within a factor of 2), and so is k P2.
        const Pair u = twoSum(x - k * kPiOver32Short[0], -(k * kPiOver32Short[1]));
        r = add(u, -(k * kPiOver32Short[2]));
    } else {
        const Pair p = twoProd(k, kPiOver32[0]);
        r = twoSum(x, -p.hi);
        r = add(r, -p.lo);
        r = add(r, neg(twoProd(k, kPiOver32[1])));
        r = add(r, -(k * kPiOver32[2]));
    }
    const int j = residue64(k);

    const Pair r2 = mul(r, r);
    const Real z = r2.hi;
    // sin r - r and cos r - 1: their leading terms as pairs, the rest in reals (their
    // size, under 2^-30 of the result, leaves their rounding far below the last bit).
    static const Real s3 = Real(-1) / 6, s5 = Real(1) / 120, s7 = Real(-1) / 5040,
                      s9 = Real(1) / 362880, s11 = Real(-1) / 39916800;
    static const Real c4 = Real(1) / 24, c6 = Real(-1) / 720, c8 = Real(1) / 40320,
                      c10 = Real(-1) / 3628800;
    const Pair sinR = add(r, r.hi * z * (s3 + z * (s5 + z * (s7 + z * (s9 + z * s11)))));
    const Pair cosM1 = add(neg(half(r2)), z * z * (c4 + z * (c6 + z * (c8 + z * c10))));

    const auto& table = sineTable().sine;
    const Pair sj = table[j], cj = table[(j + 16) & 63];
    SinCos out;
    if (wantSine) out.s = add(add(sj, mul(sj, cosM1)), mul(cj, sinR));
    if (wantCosine) out.c = add(add(cj, mul(cj, cosM1)), neg(mul(sj, sinR)));
    return out;
}

bool finite(Real x) {
    return (x.signExponent() & soft::kExponentMask) != soft::kExponentMask;
}

Real notANumber() {
    return Real::fromBits(0xFFFF, 0xC000000000000000ull);
}

Real infinity() {
    return Real::fromBits(0x7FFF, soft::kTopBit);
}

// log(1 + i/64) for i = -19..27, the table points of the logarithm.
struct LogTable {
    static constexpr int first = -19, last = 27;
    std::array<Pair, last - first + 1> log;
    LogTable() {
        for (int i = first; i <= last; ++i) {
            // log c = 2 atanh((c - 1)/(c + 1)).
            const Pair s = div(Pair{Real(i), 0}, Pair{Real(128 + i), 0});
            const Pair s2 = mul(s, s);
            Pair power = s;
            const Pair sum = i == 0 ? Pair{} : sumSeries(s, [&](Pair, int n) {
                power = mul(power, s2);
                return div(power, Pair{Real(2 * n + 1), 0});
            });
            log[i - first] = {sum.hi * 2, sum.lo * 2};
        }
    }
};

const LogTable& logTable() {
    static const LogTable table;
    return table;
}

// log x for a finite x > 0, as a pair: x = 2^e m with m within [1/sqrt 2, sqrt 2],
// m = c (1 + t) with c = 1 + i/64 from the table and |t| < 1/89.
Pair logPair(Real x) {
    int e = 0;
    if ((x.signExponent() & soft::kExponentMask) == 0) {
        x = x * powerOfTwo(64);
        e = -64;
    }
    uint16_t exponent = x.signExponent() & soft::kExponentMask;
    const uint64_t sig = x.significand();
    e += exponent - soft::kBias;
    exponent = soft::kBias;
    if (sig > 0xB504F333F9DE6484ull) {  // sqrt 2
        exponent = soft::kBias - 1;
        e += 1;
    }
    const Real m = Real::fromBits(exponent, sig);
    const int i = toInt16((m - 1) * 64);
    const Real c = 1 + Real(i) / 64;
    const Real u = m - c;  // exact
    const Real th = u / c;
    const Pair p = twoProd(th, c);
    const Pair t = fastTwoSum(th, ((u - p.hi) - p.lo) / c);

    static const std::array<Real, 10> k = [] {
        std::array<Real, 10> a;
        for (int n = 3; n <= 12; ++n) a[n - 3] = Real(n % 2 ? 1 : -1) / n;
        return a;
    }();
    const Real h = t.hi;
    Real tail = k[9];
    for (int n = 8; n >= 0; --n) tail = k[n] + h * tail;
    const Pair t2 = mul(t, t);
    Pair result = add(add(t, neg(half(t2))), h * t2.hi * tail);
    result = add(result, logTable().log[i - LogTable::first]);
    if (e != 0) {
        const Real er = e;
        result = add(result, er * kLn2Short[0]);  // exact, and the next
        result = add(result, er * kLn2Short[1]);
        result = add(result, er * kLn2Short[2]);
    }
    return result;
}

// 2^(j/64) for j = 0..63.
struct ExpTable {
    std::array<Pair, 64> power;
    ExpTable() {
        const auto next = [](Pair a) {
            return [a](Pair t, int n) { return div(mul(t, a), Pair{Real(n + 1), 0}); };
        };
        power[0] = {1, 0};
        for (int j = 1; j < 64; ++j) {
            const Pair a = mul(Pair{kLn2Over64[0], kLn2Over64[1]}, Real(j));
            power[j] = add(sumSeries(a, next(a)), Real(1));
        }
    }
};

const ExpTable& expTable() {
    static const ExpTable table;
    return table;
}

// e^w: w = (64 q + j) ln2/64 + r, |r| <= ln2/128, e^w = 2^q 2^(j/64) e^r.
Real expOf(Pair w) {
    if (!finite(w.hi)) return w.hi > 0 ? w.hi : w.hi < 0 ? Real(0) : w.hi;
    if (w.hi > 11357) return infinity();
    if (w.hi < -11400) return 0;
    const Real k = roundEven(w.hi * kSixtyFourOverLn2);
    const int32_t n = toInt32(k);
    // w.hi - k P1 is exact, and so is k P2.
    Pair r = twoSum(w.hi - k * kLn2Over64Short[0], -(k * kLn2Over64Short[1]));
    r = add(add(r, w.lo), -(k * kLn2Over64Short[2]));
    const Pair r2 = mul(r, r);
    const Real h = r.hi;
    static const Real e3 = Real(1) / 6, e4 = Real(1) / 24, e5 = Real(1) / 120, e6 = Real(1) / 720,
                      e7 = Real(1) / 5040;
    Pair er = add(add(Pair{1, 0}, r), half(r2));
    er = add(er, h * r2.hi * (e3 + h * (e4 + h * (e5 + h * (e6 + h * e7)))));
    const Real scaled = rounded(mul(expTable().power[n & 63], er));
    // The power of two in up to three steps, each exact while the result is normal.
    int q = n >= 0 ? n / 64 : -((-n + 63) / 64);
    Real result = scaled;
    while (q != 0) {
        const int step = q > 16000 ? 16000 : q < -16000 ? -16000 : q;
        result = result * powerOfTwo(step);
        q -= step;
    }
    return result;
}

bool whole(Real y) {
    return roundEven(y) == y;
}

}  // namespace

Real sin(Real x) {
    if (!finite(x)) return notANumber();
    if (x == 0) return x;
    return rounded(sinCos(x, true, false).s);
}

Real cos(Real x) {
    if (!finite(x)) return notANumber();
    return rounded(sinCos(x, false, true).c);
}

void sinAndCos(Real x, Real& sine, Real& cosine) {
    if (!finite(x)) {
        sine = cosine = notANumber();
        return;
    }
    if (x == 0) {
        // What the sums give at zero (the 3D show's unturned axes).
        sine = x;
        cosine = 1;
        return;
    }
    const SinCos sc = sinCos(x, true, true);
    sine = rounded(sc.s);
    cosine = rounded(sc.c);
}

Real tan(Real x) {
    if (!finite(x)) return notANumber();
    if (x == 0) return x;
    const SinCos sc = sinCos(x, true, true);
    return quotient(sc.s, sc.c);
}

Real exp(Real x) {
    return expOf(Pair{x, 0});
}

Real log(Real x) {
    if (!(x >= 0)) return notANumber();
    if (x == 0) return -infinity();
    if (!finite(x)) return x;
    if (x == 1) return 0;
    return rounded(logPair(x));
}

Real pow(Real x, Real y) {
    if (y == 0 || x == 1) return 1;
    if (!(x == x) || !(y == y)) return notANumber();
    bool negative = false;
    if (x < 0) {
        if (!whole(y)) return notANumber();
        negative = !whole(y / 2);
        x = -x;
    }
    Real r;
    if (x == 0) {
        r = y > 0 ? Real(0) : infinity();
    } else if (!finite(x)) {
        r = y > 0 ? infinity() : Real(0);
    } else if (!finite(y)) {
        r = (x > 1) == (y > 0) ? infinity() : Real(0);
    } else {
        r = expOf(mul(logPair(x), y));
    }
    return negative ? -r : r;
}

}  // namespace retrace
