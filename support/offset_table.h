#pragma once
// A table indexed by the demo's own index range, which may start below 0
// (waveA[-640] ... waveA[957]). Indices are checked in debug and test builds.
#include <array>
#include <cassert>
#include <cstddef>
#include <string>

#include "support/fatal.h"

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

    // Entries i .. i + n - 1 as a plain pointer, for a loop that walks them in order:
    // the run is checked at its two ends, once, instead of at every entry.
    const T* run(long i, long n) const {
        check(i);
        check(i + n - 1);
        return data_.data() + (i - Lo);
    }
    // The entry of index 0, for look-ups whose index lies in the range by construction
    // (a table sized for every value its index can take needs no check).
    const T* origin() const {
        static_assert(Lo <= 0 && Hi >= 0);
        return data_.data() - Lo;
    }

  private:
    static void check([[maybe_unused]] long i) {
#if defined(RETRACE_BOUNDS_CHECKS)
        if (i < Lo || i > Hi) outOfRange(i);
#endif
    }
    [[noreturn, gnu::noinline, gnu::cold]] static void outOfRange(long i) {
        subscriptOutOfRange("table index " + std::to_string(i) + " outside " + std::to_string(Lo) +
                            ".." + std::to_string(Hi));
    }
    std::array<T, count> data_{};
};

}  // namespace retrace
