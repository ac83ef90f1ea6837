#pragma once
// The 80-bit extended format in software, for the machines whose long double is
// something else: a 64-bit significand with its leading bit explicit, a 15-bit
// exponent biased by 16383 and a sign, the bit layout of the x87's registers. Every
// operation rounds once, to nearest with ties to even, as the x87 does with its
// precision set to 64 bits; subnormal results are rounded subnormals, overflow gives
// infinity, and an invalid operation gives the x87's default quiet NaN.
#include <cstdint>

namespace retrace::soft {

struct Extended {
    uint64_t sig = 0;  // significand, leading bit explicit
    uint16_t se = 0;   // sign (bit 15) and biased exponent
};

__extension__ typedef unsigned __int128 U128;

constexpr int kBias = 16383;
constexpr uint16_t kExponentMask = 0x7FFF;
constexpr uint64_t kTopBit = 0x8000000000000000ull;

// The frequent operations' 128-bit steps in 64-bit halves: where the machine has no
// 128-bit instructions (WebAssembly) a 128-bit shift, product or quotient is a call.
struct Wide {
    uint64_t hi = 0, lo = 0;
};

constexpr Wide mulWide(uint64_t a, uint64_t b) {
    const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | (p00 & 0xFFFFFFFFu)};
}

// (hi, lo) / d and its remainder, for d with its top bit set and hi < d: two 32-bit
// quotient digits, each estimated from the leading 64 bits and corrected (at most
// twice), as in long division by hand.
constexpr uint64_t divWide(uint64_t hi, uint64_t lo, uint64_t d, uint64_t& remainder) {
    const uint64_t d1 = d >> 32, d0 = d & 0xFFFFFFFFu;
    const uint64_t n1 = lo >> 32, n0 = lo & 0xFFFFFFFFu;
    uint64_t q1 = hi / d1, r = hi - q1 * d1;
    while (q1 >> 32 || q1 * d0 > ((r << 32) | n1)) {
        --q1;
        r += d1;
        if (r >> 32) break;
    }
    const uint64_t u = (hi << 32 | n1) - q1 * d;
    uint64_t q0 = u / d1;
    r = u - q0 * d1;
    while (q0 >> 32 || q0 * d0 > ((r << 32) | n0)) {
        --q0;
        r += d1;
        if (r >> 32) break;
    }
    remainder = (u << 32 | n0) - q0 * d;
    return q1 << 32 | q0;
}

constexpr Extended defaultNaN() {
    return {0xC000000000000000ull, 0xFFFF};
}
constexpr Extended infinity(bool negative) {
    return {kTopBit, static_cast<uint16_t>(negative ? 0xFFFF : 0x7FFF)};
}
constexpr Extended zero(bool negative) {
    return {0, static_cast<uint16_t>(negative ? 0x8000 : 0)};
}
constexpr bool isNaN(Extended a) {
    return (a.se & kExponentMask) == kExponentMask && (a.sig << 1) != 0;
}
constexpr bool isInf(Extended a) {
    return (a.se & kExponentMask) == kExponentMask && (a.sig << 1) == 0;
}
constexpr bool isZero(Extended a) {
    return (a.se & kExponentMask) == 0 && a.sig == 0;
}
constexpr bool isNegative(Extended a) {
    return (a.se & 0x8000) != 0;
}

// A finite nonzero value as sig * 2^(exp - 63), sig with its top bit set (subnormals
// normalised).
struct Unpacked {
    bool negative = false;
    int32_t exp = 0;
    uint64_t sig = 0;
};

constexpr Unpacked unpack(Extended a) {
    Unpacked u{isNegative(a), (a.se & kExponentMask) - kBias, a.sig};
    if ((a.se & kExponentMask) == 0) {
        const int shift = __builtin_clzll(a.sig);
        u.sig <<= shift;
        u.exp = 1 - kBias - shift;
    }
    return u;
}

// Rounds (hi + lo / 2^64) * 2^(exp - 63), hi with its top bit set, to the format.
constexpr Extended roundPack(bool negative, int32_t exp, uint64_t hi, uint64_t lo) {
    const uint16_t sign = negative ? 0x8000 : 0;
    int32_t biased = exp + kBias;
    if (biased <= 0) {
        // Subnormal: shift right until the exponent is the smallest, keeping a sticky bit.
        const int shift = 1 - biased;
        if (shift >= 128) {
            lo = (hi | lo) != 0;
            hi = 0;
        } else {
            const U128 whole = (static_cast<U128>(hi) << 64) | lo;
            U128 shifted = whole >> shift;
            if ((shifted << shift) != whole) shifted |= 1;
            hi = static_cast<uint64_t>(shifted >> 64);
            lo = static_cast<uint64_t>(shifted);
        }
        if (lo > kTopBit || (lo == kTopBit && (hi & 1))) ++hi;
        // Rounding up into the top bit makes the smallest normal number.
        return {hi, static_cast<uint16_t>(sign | ((hi & kTopBit) ? 1 : 0))};
    }
    if (lo > kTopBit || (lo == kTopBit && (hi & 1))) {
        if (++hi == 0) {
            hi = kTopBit;
            ++biased;
        }
    }
    if (biased >= kExponentMask) return infinity(negative);
    return {hi, static_cast<uint16_t>(sign | biased)};
}

// Both operands normal numbers (no zero, subnormal, infinity or NaN): the frequent
// case, which every operation takes without its special cases.
constexpr bool bothNormal(Extended a, Extended b) {
    const uint32_t ea = (a.se & kExponentMask) - 1u, eb = (b.se & kExponentMask) - 1u;
    return ea < kExponentMask - 1u && eb < kExponentMask - 1u && (a.sig & b.sig & kTopBit);
}

constexpr Extended negate(Extended a) {
    return {a.sig, static_cast<uint16_t>(a.se ^ 0x8000)};
}

constexpr Extended add(Extended a, Extended b) {
    if (!bothNormal(a, b)) {
        if (isNaN(a) || isNaN(b)) return defaultNaN();
        if (isInf(a) || isInf(b)) {
            if (isInf(a) && isInf(b) && isNegative(a) != isNegative(b)) return defaultNaN();
            return isInf(a) ? a : b;
        }
        if (isZero(a) && isZero(b)) return zero(isNegative(a) && isNegative(b));
        if (isZero(a)) return b;
        if (isZero(b)) return a;
    }
    Unpacked x = unpack(a), y = unpack(b);
    if (x.exp < y.exp || (x.exp == y.exp && x.sig < y.sig)) {
        const Unpacked t = x;
        x = y;
        y = t;
    }
    // The significands at bits 63..126 of 128, bit 127 free for the carry; the smaller
    // one shifted into the 63 guard bits below, what falls off kept as a sticky bit.
    const uint64_t bigHi = x.sig >> 1, bigLo = x.sig << 63;
    const uint64_t fullHi = y.sig >> 1, fullLo = y.sig << 63;
    const int32_t d = x.exp - y.exp;
    uint64_t smallHi = 0, smallLo = 1;
    if (d == 0) {
        smallHi = fullHi;
        smallLo = fullLo;
    } else if (d < 64) {
        smallHi = fullHi >> d;
        smallLo = (fullLo >> d) | (fullHi << (64 - d)) | ((fullLo << (64 - d)) != 0);
    } else if (d < 127) {
        smallLo = (fullHi >> (d - 64)) | (fullLo != 0) | (d > 64 && (fullHi << (128 - d)) != 0);
    }
    uint64_t hi = 0, lo = 0;
    if (x.negative == y.negative) {
        lo = bigLo + smallLo;
        hi = bigHi + smallHi + (lo < bigLo);
    } else {
        lo = bigLo - smallLo;
        hi = bigHi - smallHi - (bigLo < smallLo);
        if ((hi | lo) == 0) return zero(false);
    }
    int lz = 0;
    if (hi == 0) {
        lz = 64 + __builtin_clzll(lo);
        hi = lo << (lz - 64);
        lo = 0;
    } else if ((lz = __builtin_clzll(hi)) != 0) {
        hi = (hi << lz) | (lo >> (64 - lz));
        lo <<= lz;
    }
    return roundPack(x.negative, x.exp + 1 - lz, hi, lo);
}

constexpr Extended sub(Extended a, Extended b) {
    return add(a, negate(b));
}

constexpr Extended mul(Extended a, Extended b) {
    const bool negative = isNegative(a) != isNegative(b);
    if (!bothNormal(a, b)) {
        if (isNaN(a) || isNaN(b)) return defaultNaN();
        if (isInf(a) || isInf(b)) {
            if (isZero(a) || isZero(b)) return defaultNaN();
            return infinity(negative);
        }
        if (isZero(a) || isZero(b)) return zero(negative);
    }
    const Unpacked x = unpack(a), y = unpack(b);
    Wide p = mulWide(x.sig, y.sig);
    int32_t exp = x.exp + y.exp + 1;
    if (!(p.hi & kTopBit)) {
        p.hi = (p.hi << 1) | (p.lo >> 63);
        p.lo <<= 1;
        --exp;
    }
    return roundPack(negative, exp, p.hi, p.lo);
}

// The round and sticky bits of a remainder `r` of a division by `d` (r < d).
constexpr uint64_t remainderBits(uint64_t r, uint64_t d) {
    if (r > d - r) return kTopBit | 1;
    if (r == d - r) return kTopBit;
    return r != 0;
}

constexpr Extended div(Extended a, Extended b) {
    const bool negative = isNegative(a) != isNegative(b);
    if (!bothNormal(a, b)) {
        if (isNaN(a) || isNaN(b)) return defaultNaN();
        if (isInf(a)) return isInf(b) ? defaultNaN() : infinity(negative);
        if (isInf(b)) return zero(negative);
        if (isZero(b)) return isZero(a) ? defaultNaN() : infinity(negative);
        if (isZero(a)) return zero(negative);
    }
    const Unpacked x = unpack(a), y = unpack(b);
    // A quotient of 64 bits: the dividend shifted so that it lies in [2^63, 2^64).
    const bool wide = x.sig >= y.sig;
    uint64_t r = 0;
    const uint64_t q =
        wide ? divWide(x.sig >> 1, x.sig << 63, y.sig, r) : divWide(x.sig, 0, y.sig, r);
    return roundPack(negative, x.exp - y.exp - (wide ? 0 : 1), q, remainderBits(r, y.sig));
}

inline Extended sqrt(Extended a) {
    if (isNaN(a)) return defaultNaN();
    if (isZero(a)) return a;
    if (isNegative(a)) return defaultNaN();
    if (isInf(a)) return a;
    const Unpacked x = unpack(a);
    // sqrt(sig * 2^(exp-63)) = sqrt(sig * 2^s) * 2^((exp-63-s)/2), s making the
    // exponent even; sig * 2^s lies in [2^126, 2^128), its root in [2^63, 2^64).
    const int s = (x.exp & 1) ? 64 : 63;
    const U128 n = static_cast<U128>(x.sig) << s;
    // A first root from double precision, one Newton step, then whole-number fix-ups.
    double estimate = __builtin_sqrt(static_cast<double>(n));
    U128 r = estimate >= 18446744073709551615.0 ? ~0ull : static_cast<uint64_t>(estimate);
    r = (r + n / r) >> 1;
    if (r > ~0ull) r = ~0ull;
    while (r * r > n) --r;
    while (r < ~0ull && (r + 1) * (r + 1) <= n) ++r;
    const U128 rem = n - r * r;
    const uint64_t lo = rem > r ? (kTopBit | 1) : (rem != 0);
    return roundPack(false, 63 + (x.exp - 63 - s) / 2, static_cast<uint64_t>(r), lo);
}

constexpr Extended fromMagnitude(bool negative, uint64_t m) {
    if (m == 0) return zero(negative);
    const int lz = __builtin_clzll(m);
    return {m << lz, static_cast<uint16_t>((negative ? 0x8000 : 0) | (63 - lz + kBias))};
}

constexpr Extended fromInt64(int64_t v) {
    const bool negative = v < 0;
    return fromMagnitude(negative && v != 0,
                         negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
}

constexpr Extended fromDouble(double d) {
    const uint64_t bits = __builtin_bit_cast(uint64_t, d);
    const uint16_t sign = (bits >> 63) ? 0x8000 : 0;
    const int e = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t f = bits & ((1ull << 52) - 1);
    if (e == 0x7FF) return f ? defaultNaN() : infinity(sign != 0);
    if (e == 0) {
        if (f == 0) return zero(sign != 0);
        const int lz = __builtin_clzll(f);
        return {f << lz, static_cast<uint16_t>(sign | (63 - lz - 1074 + kBias))};
    }
    return {kTopBit | (f << 11), static_cast<uint16_t>(sign | (e - 1023 + kBias))};
}

// Rounds to a binary format of `precision` significand bits with exponents
// minExp..maxExp, returned as that format's bits below its sign (the sign apart).
constexpr uint64_t roundToBinary(Extended a, int precision, int minExp, int maxExp,
                                 int fractionBits) {
    const uint64_t infBits = static_cast<uint64_t>(2 * maxExp + 1) << fractionBits;
    if (isNaN(a)) return infBits | (1ull << (fractionBits - 1));
    if (isInf(a)) return infBits;
    if (isZero(a)) return 0;
    const Unpacked u = unpack(a);
    if (u.exp > maxExp) return infBits;
    int shift = 64 - precision;
    if (u.exp < minExp) shift += minExp - u.exp;
    uint64_t mant = 0;
    if (shift < 64) {
        mant = u.sig >> shift;
        const uint64_t rest = u.sig & ((1ull << shift) - 1);
        const uint64_t half = 1ull << (shift - 1);
        if (rest > half || (rest == half && (mant & 1))) ++mant;
    } else if (shift == 64) {
        mant = u.sig > kTopBit;
    }
    // The encoding is continuous: a significand that rounds up into the next binade
    // (or from subnormal into normal, or into infinity) carries into the exponent.
    if (u.exp < minExp) return mant;
    return (static_cast<uint64_t>(u.exp + maxExp - 1) << fractionBits) + mant;
}

constexpr double toDouble(Extended a) {
    const uint64_t bits = roundToBinary(a, 53, -1022, 1023, 52);
    return __builtin_bit_cast(double, bits | (isNegative(a) ? kTopBit : 0));
}

constexpr float toFloat(Extended a) {
    const uint32_t bits = static_cast<uint32_t>(roundToBinary(a, 24, -126, 127, 23));
    return __builtin_bit_cast(float, bits | (isNegative(a) ? 0x80000000u : 0));
}

// To a whole number: to nearest with ties to even (`floor` false) or down.
constexpr Extended toWhole(Extended a, bool floor) {
    if (isNaN(a)) return defaultNaN();
    if (isInf(a) || isZero(a)) return a;
    const Unpacked u = unpack(a);
    if (u.exp >= 63) return a;
    uint64_t whole = 0;
    bool up = false;
    if (u.exp < 0) {
        // |a| < 1.
        up = floor ? u.negative : (u.exp == -1 && u.sig > kTopBit);
    } else {
        const int fraction = 63 - u.exp;
        whole = u.sig >> fraction;
        const uint64_t rest = u.sig & ((1ull << fraction) - 1);
        const uint64_t half = 1ull << (fraction - 1);
        up = floor ? (u.negative && rest != 0) : (rest > half || (rest == half && (whole & 1)));
    }
    if (up) ++whole;
    return fromMagnitude(u.negative, whole);
}

// The nearest whole number (ties to even) as an integer; false when |a| >= 2^62 or NaN.
constexpr bool toNearestInt64(Extended a, int64_t& out) {
    if (isNaN(a) || isInf(a)) return false;
    if (isZero(a)) {
        out = 0;
        return true;
    }
    const Unpacked u = unpack(a);
    if (u.exp >= 62) return false;
    uint64_t whole = 0;
    if (u.exp < 0) {
        whole = u.exp == -1 && u.sig > kTopBit;
    } else {
        const int fraction = 63 - u.exp;
        whole = u.sig >> fraction;
        const uint64_t rest = u.sig & ((1ull << fraction) - 1);
        const uint64_t half = 1ull << (fraction - 1);
        if (rest > half || (rest == half && (whole & 1))) ++whole;
    }
    out = u.negative ? -static_cast<int64_t>(whole) : static_cast<int64_t>(whole);
    return true;
}

// The error-free steps of pairs of reals, each in one step: the rounded result and
// exactly what the rounding left out, as the steps of reals give them where those are
// exact. Each returns false, and sets nothing, where it does not know the steps' result
// (a special value, a zero or a subnormal near, or a result out of the normal range):
// the caller then takes the steps.

// The rounding of (hi + lo / 2^64) * 2^(exp - 63) (hi's top bit set, the sign apart)
// and the rest: the result and the error, both normal numbers (the error +0 when the
// value is exact).
constexpr bool splitRounding(bool negative, int32_t exp, uint64_t hi, uint64_t lo, Extended& r,
                             Extended& e) {
    int32_t biased = exp + kBias;
    if (biased <= 0 || biased >= kExponentMask - 1) return false;
    const bool up = lo > kTopBit || (lo == kTopBit && (hi & 1));
    // The rest below the result's last place, in units of 2^(exp - 127).
    const uint64_t rest = up ? 0 - lo : lo;
    const bool restNegative = up ? !negative : negative;
    hi += up;
    if (up && hi == 0) {
        hi = kTopBit;
        ++biased;
    }
    const uint16_t sign = negative ? 0x8000 : 0;
    r = {hi, static_cast<uint16_t>(sign | biased)};
    if (rest == 0) {
        e = zero(false);
        return true;
    }
    const int lz = __builtin_clzll(rest);
    const int32_t restBiased = exp - 64 - lz + kBias;
    if (restBiased <= 0) return false;
    e = {rest << lz, static_cast<uint16_t>((restNegative ? 0x8000 : 0) | restBiased)};
    return true;
}

// For a pair that is not two normal numbers: whether it is a zero and a normal number,
// with s set to the normal one (the sum) if so, and nothing set if not.
constexpr bool zeroBesideNormal(Extended a, Extended b, Extended& s) {
    const bool za = isZero(a), zb = isZero(b);
    if (za == zb) return false;
    const Extended other = za ? b : a;
    const uint32_t eo = (other.se & kExponentMask) - 1u;
    if (eo >= kExponentMask - 1u || !(other.sig & kTopBit)) return false;
    s = other;
    return true;
}

// s = a + b and e = (a - (s - (s - a))) + (b - (s - a)): the sum and its error.
constexpr bool twoSum(Extended a, Extended b, Extended& s, Extended& e) {
    if (!bothNormal(a, b)) {
        // A zero and a normal number: the other one, and no error.
        if (!zeroBesideNormal(a, b, s)) return false;
        e = zero(false);
        return true;
    }
    const uint32_t ea = a.se & kExponentMask, eb = b.se & kExponentMask;
    const bool swap = ea < eb || (ea == eb && a.sig < b.sig);
    const Extended x = swap ? b : a, y = swap ? a : b;
    const uint32_t d = swap ? eb - ea : ea - eb;
    if (d >= 66) {
        // The smaller is below a quarter of the larger's last place: the larger is the
        // sum, the smaller the error.
        s = x;
        e = y;
        return true;
    }
    if (d >= 64) return false;
    // As add's: the larger at bits 63..126, the smaller shifted right by d into the 63
    // bits below, none lost.
    const uint64_t bigHi = x.sig >> 1, bigLo = x.sig << 63, fullHi = y.sig >> 1,
                   fullLo = y.sig << 63;
    const uint64_t smallHi = d ? fullHi >> d : fullHi;
    const uint64_t smallLo = d ? (fullLo >> d) | (fullHi << (64 - d)) : fullLo;
    uint64_t hi = 0, lo = 0;
    if (isNegative(x) == isNegative(y)) {
        lo = bigLo + smallLo;
        hi = bigHi + smallHi + (lo < bigLo);
    } else {
        lo = bigLo - smallLo;
        hi = bigHi - smallHi - (bigLo < smallLo);
        if ((hi | lo) == 0) {
            s = e = zero(false);
            return true;
        }
    }
    int lz = 0;
    if (hi == 0) {
        lz = 64 + __builtin_clzll(lo);
        hi = lo << (lz - 64);
        lo = 0;
    } else if ((lz = __builtin_clzll(hi)) != 0) {
        hi = (hi << lz) | (lo >> (64 - lz));
        lo <<= lz;
    }
    return splitRounding(isNegative(x), static_cast<int32_t>(x.se & kExponentMask) - kBias + 1 - lz,
                         hi, lo, s, e);
}

// s = a + b and e = b - (s - a), for |a| >= |b|: the sum and its error too.
constexpr bool fastTwoSum(Extended a, Extended b, Extended& s, Extended& e) {
    if (!bothNormal(a, b)) {
        if (!zeroBesideNormal(a, b, s)) return false;
        // a + 0 leaves b (a zero of either sign) as the error; 0 + b leaves +0.
        e = isZero(a) ? zero(false) : b;
        return true;
    }
    const uint32_t ea = a.se & kExponentMask, eb = b.se & kExponentMask;
    if (ea < eb || (ea == eb && a.sig < b.sig)) return false;
    return twoSum(a, b, s, e);
}

// p = a * b and its error as the 32-bit halves of each give it: the product's rest.
constexpr bool twoProd(Extended a, Extended b, Extended& p, Extended& e) {
    // Away from both ends of the range, where every step of the halves is exact.
    const int32_t ea = (a.se & kExponentMask) - kBias, eb = (b.se & kExponentMask) - kBias;
    if (!bothNormal(a, b) || ea < -8000 || ea > 8000 || eb < -8000 || eb > 8000) return false;
    Wide w = mulWide(a.sig, b.sig);
    int32_t exp = ea + eb + 1;
    if (!(w.hi & kTopBit)) {
        w.hi = (w.hi << 1) | (w.lo >> 63);
        w.lo <<= 1;
        --exp;
    }
    return splitRounding(isNegative(a) != isNegative(b), exp, w.hi, w.lo, p, e);
}

// -1, 0 or 1 as a is below, equal to or above b; 2 when either is NaN.
constexpr int compare(Extended a, Extended b) {
    if (isNaN(a) || isNaN(b)) return 2;
    if (isZero(a) && isZero(b)) return 0;
    const uint32_t ea = a.se & kExponentMask, eb = b.se & kExponentMask;
    const bool na = isNegative(a) && !isZero(a), nb = isNegative(b) && !isZero(b);
    if (na != nb) return na ? -1 : 1;
    if (ea == eb && a.sig == b.sig) return 0;
    const bool below = ea < eb || (ea == eb && a.sig < b.sig);
    return below != na ? -1 : 1;
}

}  // namespace retrace::soft
