// The cost of the demo's reals: a call of each transcendental function on this build's
// Real, and the basic operations of the software format beside the x87's own.
#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/real.h"
#include "runtime/soft_extended.h"

namespace {

using namespace retrace;

// Arguments like the demo's: frame counts over periods, distances, headings.
std::vector<Real> arguments(double lo, double hi) {
    std::vector<Real> a;
    for (int i = 0; i < 1024; ++i) a.push_back(lo + (Real(hi) - lo) * i / 1023);
    return a;
}

template <typename F>
void callEach(benchmark::State& state, const std::vector<Real>& args, F f) {
    std::size_t i = 0;
    for (auto _ : state) {
        Real r = f(args[i++ & 1023]);
        benchmark::DoNotOptimize(r);
    }
}

void BM_RealSin(benchmark::State& state) {
    callEach(state, arguments(-30, 1300), [](Real x) { return sin(x); });
}
BENCHMARK(BM_RealSin);

void BM_RealCos(benchmark::State& state) {
    callEach(state, arguments(-30, 30), [](Real x) { return cos(x); });
}
BENCHMARK(BM_RealCos);

void BM_RealTan(benchmark::State& state) {
    callEach(state, arguments(0, 6.28), [](Real x) { return tan(x); });
}
BENCHMARK(BM_RealTan);

void BM_RealPow(benchmark::State& state) {
    callEach(state, arguments(1, 190), [](Real x) { return pow(x, Real(2.2f)); });
}
BENCHMARK(BM_RealPow);

void BM_RealSqrt(benchmark::State& state) {
    callEach(state, arguments(1, 36000), [](Real x) { return sqrt(x); });
}
BENCHMARK(BM_RealSqrt);

// One multiply, one add and one divide, each depending on the last.
void BM_SoftExtendedMulAddDiv(benchmark::State& state) {
    using namespace retrace::soft;
    const Extended x = fromDouble(1.0001), y = fromDouble(0.99991);
    Extended s{};
    for (auto _ : state) {
        s = div(add(mul(s, y), x), x);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_SoftExtendedMulAddDiv);

// The same on this build's Real (the x87 in the hardware build).
void BM_RealMulAddDiv(benchmark::State& state) {
    const Real x = 1.0001, y = 0.99991;
    Real s = 0;
    for (auto _ : state) {
        s = (s * y + x) / x;
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_RealMulAddDiv);

}  // namespace
