#pragma once
// The demo's number rules in one place, so that no call site guesses:
// reals are evaluated in long double and stored as float; a real stored into an
// integer is rounded to nearest with ties to even; `\` truncates toward zero.
#include <cmath>
#include <cstdint>

namespace retrace {

// Nearest integer value, ties to even (0.5 -> 0, 1.5 -> 2, 62.5 -> 62).
inline long double roundEven(long double x) {
    // The default rounding mode: to nearest, ties to even. rint rather than nearbyint:
    // the same value, without saving the floating-point environment on every call
    // (ten times slower, and the per-column loops round a few times a column).
    long double r = std::rint(x);
    return r;
}

// A real stored into a single-precision variable.
inline float toSingle(long double x) {
    return static_cast<float>(x);
}

// A real stored into a 16-bit integer: rounded, ties to even. The demo never stores
// a value outside -32768..32767; one that is outside is a fatal overflow.
int16_t toInt16(long double x);

// Same rounding into a 32-bit integer (the few 32-bit variables of the demo).
int32_t toInt32(long double x);

// 16-bit integer arithmetic that wraps as the machine does (no undefined behaviour).
inline int16_t wrap16(int32_t x) {
    return static_cast<int16_t>(static_cast<uint16_t>(x));
}

// `\`: integer division truncating toward zero (C++ already truncates).
inline int32_t idiv(int32_t a, int32_t b) {
    return a / b;
}

// floor as a real.
inline long double floorReal(long double x) {
    return std::floor(x);
}

}  // namespace retrace
