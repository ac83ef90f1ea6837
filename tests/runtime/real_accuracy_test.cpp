// The demo's transcendental functions against GNU MPFR: on a million arguments over
// the ranges the demo uses, never more than one unit in the last place off, and
// correctly rounded at least as often as the system's own long double functions.
// Each test prints its figures.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "runtime/real.h"

#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384

namespace retrace {
namespace {

// A million a function; a tenth of that in the unoptimised sanitizer build, which
// looks for memory faults rather than ulps.
#ifdef NDEBUG
constexpr int kArguments = 1000000;
#else
constexpr int kArguments = 100000;
#endif

long double hardware(Real x) {
    long double v = 0;
    const uint64_t sig = x.significand();
    const uint16_t se = x.signExponent();
    unsigned char bytes[sizeof v] = {};
    std::memcpy(bytes, &sig, 8);
    std::memcpy(bytes + 8, &se, 2);
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

using MpfrFunction = std::function<void(mpfr_t out, const mpfr_t x, const mpfr_t y)>;

struct Figures {
    double maxUlps = 0;
    int correct = 0;
    int systemCorrect = 0;
    double systemMaxUlps = 0;
};

// |value - exact| in units of the last place of the exact value at 64 bits.
double ulpsOff(long double value, const mpfr_t exact, mpfr_t scratch) {
    if (mpfr_zero_p(exact)) return value == 0 ? 0 : INFINITY;
    mpfr_set_ld(scratch, value, MPFR_RNDN);
    mpfr_sub(scratch, scratch, exact, MPFR_RNDN);
    mpfr_abs(scratch, scratch, MPFR_RNDN);
    mpfr_mul_2si(scratch, scratch, 64 - mpfr_get_exp(exact), MPFR_RNDN);
    return mpfr_get_d(scratch, MPFR_RNDN);
}

// Runs `ours` and the system's function on the arguments, against MPFR at 192 bits
// (its rounding to 64 bits is the correctly rounded value).
Figures measure(const std::vector<std::pair<Real, Real>>& arguments,
                const std::function<Real(Real, Real)>& ours,
                const std::function<long double(long double, long double)>& system,
                const MpfrFunction& reference, const char* name) {
    mpfr_t x, y, exact, rounded, scratch;
    mpfr_inits2(192, x, y, exact, scratch, static_cast<mpfr_ptr>(nullptr));
    mpfr_init2(rounded, 64);
    Figures f;
    for (const auto& [a, b] : arguments) {
        mpfr_set_ld(x, hardware(a), MPFR_RNDN);
        mpfr_set_ld(y, hardware(b), MPFR_RNDN);
        reference(exact, x, y);
        mpfr_set(rounded, exact, MPFR_RNDN);
        const long double best = mpfr_get_ld(rounded, MPFR_RNDN);
        const long double mine = hardware(ours(a, b));
        const long double theirs = system(hardware(a), hardware(b));
        f.correct += mine == best;
        f.systemCorrect += theirs == best;
        f.maxUlps = std::max(f.maxUlps, ulpsOff(mine, exact, scratch));
        f.systemMaxUlps = std::max(f.systemMaxUlps, ulpsOff(theirs, exact, scratch));
    }
    mpfr_clears(x, y, exact, rounded, scratch, static_cast<mpfr_ptr>(nullptr));
    const double n = static_cast<double>(arguments.size());
    std::printf(
        "%-4s %zu arguments: at most %.3f ulp, %.4f%% correctly rounded "
        "(system's long double: at most %.3f ulp, %.4f%%)\n",
        name, arguments.size(), f.maxUlps, 100.0 * f.correct / n, f.systemMaxUlps,
        100.0 * f.systemCorrect / n);
    return f;
}

void expectAccurate(const Figures& f) {
    EXPECT_LE(f.maxUlps, 1.0);
    EXPECT_GE(f.correct, f.systemCorrect);
}

// A real drawn uniformly from [lo, hi], with all 64 bits of its significand in use.
Real uniform(std::mt19937_64& rng, double lo, double hi) {
    const Real unit = Real(static_cast<int64_t>(rng() >> 1)) / Real(9223372036854775807LL);
    return lo + (Real(hi) - lo) * unit;
}

// The demo's angles: i/45 and the like near zero, frame counts over periods up to
// about 1300 radians, and headings within a turn.
std::vector<std::pair<Real, Real>> angles(double spread) {
    std::mt19937_64 rng(7);
    std::vector<std::pair<Real, Real>> a;
    a.reserve(kArguments);
    for (int n = 0; n < kArguments; ++n) {
        const int range = n % 3;
        const double r = range == 0 ? 7 : range == 1 ? 25 : spread;
        a.emplace_back(uniform(rng, -r, r), Real(0));
    }
    return a;
}

const auto mpfrSin = [](mpfr_t out, const mpfr_t x, const mpfr_t) { mpfr_sin(out, x, MPFR_RNDN); };
const auto mpfrCos = [](mpfr_t out, const mpfr_t x, const mpfr_t) { mpfr_cos(out, x, MPFR_RNDN); };
const auto mpfrTan = [](mpfr_t out, const mpfr_t x, const mpfr_t) { mpfr_tan(out, x, MPFR_RNDN); };

TEST(RealAccuracy, Sine) {
    expectAccurate(measure(
        angles(1400), [](Real x, Real) { return sin(x); },
        [](long double x, long double) { return sinl(x); }, mpfrSin, "sin"));
}

TEST(RealAccuracy, Cosine) {
    expectAccurate(measure(
        angles(1400), [](Real x, Real) { return cos(x); },
        [](long double x, long double) { return cosl(x); }, mpfrCos, "cos"));
}

TEST(RealAccuracy, Tangent) {
    // The walk's ray headings, a whole turn in radians, and its field of view.
    std::mt19937_64 rng(11);
    std::vector<std::pair<Real, Real>> a;
    for (int n = 0; n < kArguments; ++n) a.emplace_back(uniform(rng, -0.2, 6.5), Real(0));
    expectAccurate(measure(
        a, [](Real x, Real) { return tan(x); }, [](long double x, long double) { return tanl(x); },
        mpfrTan, "tan"));
}

TEST(RealAccuracy, Power) {
    // Distances (square roots of whole squared distances up to 160^2 + 100^2) to the
    // light spots' and the blobs' exponents, and to any exponent from 0.5 to 3.
    std::mt19937_64 rng(13);
    std::vector<std::pair<Real, Real>> a;
    const float exponents[] = {2.2f, 1.3f, 1.5f};
    for (int n = 0; n < kArguments; ++n) {
        const Real d = sqrt(Real(1 + static_cast<int64_t>(rng() % 35600)));
        const Real y = n % 2 ? Real(exponents[n % 3]) : uniform(rng, 0.5, 3);
        a.emplace_back(d, y);
    }
    expectAccurate(measure(
        a, [](Real x, Real y) { return pow(x, y); },
        [](long double x, long double y) { return powl(x, y); },
        [](mpfr_t out, const mpfr_t x, const mpfr_t y) { mpfr_pow(out, x, y, MPFR_RNDN); }, "pow"));
}

TEST(RealAccuracy, ExponentialAndLogarithm) {
    std::mt19937_64 rng(17);
    std::vector<std::pair<Real, Real>> e, l;
    for (int n = 0; n < kArguments / 2; ++n) {
        e.emplace_back(uniform(rng, -40, 40), Real(0));
        l.emplace_back(n % 2 ? uniform(rng, 0.001, 2) : uniform(rng, 2, 40000), Real(0));
    }
    expectAccurate(measure(
        e, [](Real x, Real) { return exp(x); }, [](long double x, long double) { return expl(x); },
        [](mpfr_t out, const mpfr_t x, const mpfr_t) { mpfr_exp(out, x, MPFR_RNDN); }, "exp"));
    expectAccurate(measure(
        l, [](Real x, Real) { return log(x); }, [](long double x, long double) { return logl(x); },
        [](mpfr_t out, const mpfr_t x, const mpfr_t) { mpfr_log(out, x, MPFR_RNDN); }, "log"));
}

}  // namespace
}  // namespace retrace

#endif
