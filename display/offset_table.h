#pragma once
// A table indexed by the demo's own index range, which may start below 0
// (waveA[-640] ... waveA[957]). Indices are checked in debug and test builds.
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace retrace {

template <typename T, long Lo, long Hi>
class OffsetTable {
    static_assert(Hi >= Lo);

  public:
    static constexpr long first = Lo;
    static constexpr long last = Hi;
    static constexpr std::size_t count = static_cast<std::size_t>(Hi - Lo + 1);

    T& operator[](long i) {
        check(i);
        return data_[static_cast<std::size_t>(i - Lo)];
    }
    const T& operator[](long i) const {
        check(i);
        return data_[static_cast<std::size_t>(i - Lo)];
    }
    void fill(const T& v) { data_.fill(v); }
    T* data() { return data_.data(); }
    const T* data() const { return data_.data(); }
    static constexpr bool contains(long i) { return i >= Lo && i <= Hi; }

  private:
    static void check([[maybe_unused]] long i) {
#if defined(RETRACE_BOUNDS_CHECKS)
        if (i < Lo || i > Hi) {
            std::fprintf(stderr, "table index %ld outside %ld..%ld\n", i, Lo, Hi);
            std::abort();
        }
#endif
    }
    std::array<T, count> data_{};
};

}  // namespace retrace
