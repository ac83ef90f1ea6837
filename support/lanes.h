#pragma once
// Sixteen bytes at a time, written once for every target: the compiler's vector
// extensions become SSE2 on x86-64 (the baseline, no later instruction set assumed),
// NEON on ARM64 and SIMD128 on WebAssembly, or plain scalar code where a target has
// none. Loads and stores are unaligned, so any row of any table can be walked. The
// one set of vector types of the whole program.
#include <cstdint>
#include <cstring>

// A loop left to the compiler to widen: on x86-64 (not WebAssembly) it is built three
// times, for the baseline, for AVX2 and for AVX-512 (x86-64-v4: eight doubles a vector),
// and the processor's own is chosen as the program loads. All give the same results:
// the same IEEE operations, no fused multiply-add in any.
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__) && defined(__linux__)
#define RETRACE_WIDE_LOOP __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define RETRACE_WIDE_LOOP
#endif

namespace retrace::lanes {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the narrowing takes each lane's low byte");

using I16 = int16_t __attribute__((vector_size(16)));   // 8 lanes
using U16 = uint16_t __attribute__((vector_size(16)));  // 8 lanes
using U8 = uint8_t __attribute__((vector_size(16)));    // 16 lanes
using I8 = int8_t __attribute__((vector_size(16)));     // 16 lanes
using U32 = uint32_t __attribute__((vector_size(16)));  // 4 lanes: four pixels
inline constexpr int kI16 = 8;
inline constexpr int kU8 = 16;

// Any vector type from any element type (load<U8>(signedBytes)).
template <typename V, typename T>
inline V load(const T* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline I16 load(const int16_t* p) {
    I16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline U8 load(const uint8_t* p) {
    U8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store(int16_t* p, I16 v) {
    std::memcpy(p, &v, sizeof v);
}
inline void store(uint8_t* p, U8 v) {
    std::memcpy(p, &v, sizeof v);
}
inline I16 splat(int16_t v) {
    return I16{v, v, v, v, v, v, v, v};
}
inline U8 splatU8(uint8_t v) {
    return U8{v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v};
}
inline I16 min(I16 a, I16 b) {
    return a < b ? a : b;
}
// Whether any lane of a comparison's result is true.
inline bool anyLane(I16 mask) {
    uint64_t half[2];
    std::memcpy(half, &mask, sizeof half);
    return (half[0] | half[1]) != 0;
}
// The low byte of each lane of lo, then of hi: sixteen values 0..255 as bytes.
inline U8 narrow(I16 lo, I16 hi) {
    return __builtin_shufflevector(reinterpret_cast<U8>(lo), reinterpret_cast<U8>(hi), 0, 2, 4, 6,
                                   8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
}
// Bytes widened to lanes (zero-extended): the first eight, then the last eight.
inline I16 widenLow(U8 v) {
    return reinterpret_cast<I16>(
        __builtin_shufflevector(v, U8{}, 0, 16, 1, 16, 2, 16, 3, 16, 4, 16, 5, 16, 6, 16, 7, 16));
}
inline I16 widenHigh(U8 v) {
    return reinterpret_cast<I16>(__builtin_shufflevector(v, U8{}, 8, 16, 9, 16, 10, 16, 11, 16, 12,
                                                         16, 13, 16, 14, 16, 15, 16));
}

}  // namespace retrace::lanes
