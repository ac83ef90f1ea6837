#pragma once
// The demo's number rules in one place, so that no call site guesses:
// reals are evaluated in the 80-bit extended format and stored as float; a real
// stored into an integer is rounded to nearest with ties to even; `\` truncates
// toward zero.
//
// `Real` is that extended format, with its exact semantics on every machine: the
// hardware's long double where it is the format (x86-64, i386), the software one of
// soft_extended.h elsewhere (64-bit ARM, WebAssembly) or when RETRACE_SOFT_REAL is
// defined. It converts implicitly from the integers, float and double (all exactly),
// never from long double, and into nothing: a real leaves through toSingle, toDouble,
// toInt16 or toInt32, each rounding once. The transcendental functions below are
// built from Real's own operations, so no platform's maths library decides a pixel.
#include <cfloat>
#include <concepts>
#include <cstdint>
#include <cstring>

#include "runtime/soft_extended.h"

#if defined(RETRACE_SOFT_REAL) || LDBL_MANT_DIG != 64 || LDBL_MAX_EXP != 16384
#define RETRACE_REAL_IS_SOFT 1
#else
#define RETRACE_REAL_IS_SOFT 0
#endif

namespace retrace {

class Real {
  public:
    Real() = default;
    template <std::integral I>
    Real(I v) : v_(fromInteger(static_cast<int64_t>(v))) {}
    Real(float v) : v_(fromFloating(static_cast<double>(v))) {}
    Real(double v) : v_(fromFloating(v)) {}

    // The value from its bit fields: sign and biased exponent, then the significand
    // with its leading bit explicit (the layout of the x87's registers).
    static Real fromBits(uint16_t signExponent, uint64_t significand) {
        Real r;
#if RETRACE_REAL_IS_SOFT
        r.v_ = {significand, signExponent};
#else
        unsigned char bytes[sizeof(long double)] = {};
        std::memcpy(bytes, &significand, 8);
        std::memcpy(bytes + 8, &signExponent, 2);
        std::memcpy(&r.v_, bytes, sizeof r.v_);
#endif
        return r;
    }
    uint16_t signExponent() const {
        return bits().se;
    }
    uint64_t significand() const {
        return bits().sig;
    }

    friend Real operator+(Real a, Real b) {
        return make(op(a.v_, b.v_, '+'));
    }
    friend Real operator-(Real a, Real b) {
        return make(op(a.v_, b.v_, '-'));
    }
    friend Real operator*(Real a, Real b) {
        return make(op(a.v_, b.v_, '*'));
    }
    friend Real operator/(Real a, Real b) {
        return make(op(a.v_, b.v_, '/'));
    }
    Real operator-() const {
#if RETRACE_REAL_IS_SOFT
        return make(soft::negate(v_));
#else
        return make(-v_);
#endif
    }
    Real& operator+=(Real b) {
        return *this = *this + b;
    }
    Real& operator-=(Real b) {
        return *this = *this - b;
    }
    Real& operator*=(Real b) {
        return *this = *this * b;
    }
    Real& operator/=(Real b) {
        return *this = *this / b;
    }

    friend bool operator==(Real a, Real b) {
        return cmp(a, b) == 0;
    }
    friend bool operator<(Real a, Real b) {
        return cmp(a, b) == -1;
    }
    friend bool operator>(Real a, Real b) {
        return cmp(a, b) == 1;
    }
    friend bool operator<=(Real a, Real b) {
        return cmp(a, b) == -1 || cmp(a, b) == 0;
    }
    friend bool operator>=(Real a, Real b) {
        return cmp(a, b) == 1 || cmp(a, b) == 0;
    }

    friend Real sqrt(Real x);
    friend Real roundEven(Real x);
    friend Real floorReal(Real x);
    friend float toSingle(Real x);
    friend double toDouble(Real x);
    friend int16_t toInt16(Real x);
    friend int32_t toInt32(Real x);

  private:
#if RETRACE_REAL_IS_SOFT
    using Value = soft::Extended;
    static constexpr Value fromInteger(int64_t v) {
        return soft::fromInt64(v);
    }
    static constexpr Value fromFloating(double v) {
        return soft::fromDouble(v);
    }
    static constexpr Value op(Value a, Value b, char o) {
        return o == '+'   ? soft::add(a, b)
               : o == '-' ? soft::sub(a, b)
               : o == '*' ? soft::mul(a, b)
                          : soft::div(a, b);
    }
    static int cmp(Real a, Real b) {
        return soft::compare(a.v_, b.v_);
    }
    soft::Extended bits() const {
        return v_;
    }
#else
    using Value = long double;
    static constexpr Value fromInteger(int64_t v) {
        return static_cast<long double>(v);
    }
    static constexpr Value fromFloating(double v) {
        return v;
    }
    static constexpr Value op(Value a, Value b, char o) {
        return o == '+' ? a + b : o == '-' ? a - b : o == '*' ? a * b : a / b;
    }
    static int cmp(Real a, Real b) {
        return a.v_ < b.v_ ? -1 : a.v_ > b.v_ ? 1 : a.v_ == b.v_ ? 0 : 2;
    }
    soft::Extended bits() const {
        soft::Extended e;
        unsigned char bytes[sizeof(long double)];
        std::memcpy(bytes, &v_, sizeof v_);
        std::memcpy(&e.sig, bytes, 8);
        std::memcpy(&e.se, bytes + 8, 2);
        return e;
    }
#endif
    static Real make(Value v) {
        Real r;
        r.v_ = v;
        return r;
    }
    Value v_{};
};

// A conversion out of the 16- or 32-bit range: the demo's fatal "Overflow".
[[noreturn]] void realOverflow();

inline Real sqrt(Real x) {
#if RETRACE_REAL_IS_SOFT
    return Real::make(soft::sqrt(x.v_));
#else
    return Real::make(__builtin_sqrtl(x.v_));
#endif
}

// Nearest integer value, ties to even (0.5 -> 0, 1.5 -> 2, 62.5 -> 62).
inline Real roundEven(Real x) {
#if RETRACE_REAL_IS_SOFT
    return Real::make(soft::toWhole(x.v_, false));
#else
    // The default rounding mode, to nearest with ties to even: one frndint.
    return Real::make(__builtin_rintl(x.v_));
#endif
}

// floor as a real.
inline Real floorReal(Real x) {
#if RETRACE_REAL_IS_SOFT
    return Real::make(soft::toWhole(x.v_, true));
#else
    return Real::make(__builtin_floorl(x.v_));
#endif
}

// A real stored into a single-precision variable.
inline float toSingle(Real x) {
#if RETRACE_REAL_IS_SOFT
    return soft::toFloat(x.v_);
#else
    return static_cast<float>(x.v_);
#endif
}

// A real stored into a double-precision variable.
inline double toDouble(Real x) {
#if RETRACE_REAL_IS_SOFT
    return soft::toDouble(x.v_);
#else
    return static_cast<double>(x.v_);
#endif
}

// A real stored into a 16-bit integer: rounded, ties to even. The demo never stores
// a value outside -32768..32767; one that is outside is a fatal overflow.
inline int16_t toInt16(Real x) {
#if RETRACE_REAL_IS_SOFT
    int64_t n = 0;
    if (!soft::toNearestInt64(x.v_, n) || n < -32768 || n > 32767) realOverflow();
    return static_cast<int16_t>(n);
#else
    const long double r = __builtin_rintl(x.v_);
    if (!(r >= -32768.0L && r <= 32767.0L)) realOverflow();
    // Whole already, so the trip through double is exact, and its conversion is one
    // SSE instruction where long double's would switch the FPU's rounding mode.
    return static_cast<int16_t>(static_cast<int32_t>(static_cast<double>(r)));
#endif
}

// Same rounding into a 32-bit integer (the few 32-bit variables of the demo).
inline int32_t toInt32(Real x) {
#if RETRACE_REAL_IS_SOFT
    int64_t n = 0;
    if (!soft::toNearestInt64(x.v_, n) || n < INT32_MIN || n > INT32_MAX) realOverflow();
    return static_cast<int32_t>(n);
#else
    const long double r = __builtin_rintl(x.v_);
    if (!(r >= -2147483648.0L && r <= 2147483647.0L)) realOverflow();
    return static_cast<int32_t>(static_cast<double>(r));
#endif
}

// The demo's transcendental functions, the same bits on every machine: accurate to
// within one unit in the last place, and almost always correctly rounded (see
// tests/runtime/real_accuracy_test.cpp for the figures).
Real sin(Real x);
Real cos(Real x);
// sin x and cos x at once, the same bits as the two, for little more than one's work.
void sinAndCos(Real x, Real& sine, Real& cosine);
Real tan(Real x);
Real exp(Real x);
Real log(Real x);
Real pow(Real x, Real y);

// 16-bit integer arithmetic that wraps as the machine does (no undefined behaviour).
inline int16_t wrap16(int32_t x) {
    return static_cast<int16_t>(static_cast<uint16_t>(x));
}

// `\`: integer division truncating toward zero (C++ already truncates).
inline int32_t idiv(int32_t a, int32_t b) {
    return a / b;
}

}  // namespace retrace
