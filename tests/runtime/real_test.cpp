// The extended real: the software format against the x87's own arithmetic, bit for
// bit, and the number rules that every build shares.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "runtime/real.h"
#include "runtime/soft_extended.h"
#include "support/fatal.h"

namespace retrace {
namespace {

#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
// Builds the x87 memory layout by hand: the 64-bit significand in the low eight bytes, then the
// sign and exponent word in the next two. The guard above admits only a long double of this
// format, so the copies need no other case.
long double toHardware(soft::Extended e) {
    long double v = 0;
    // The value fills ten bytes and sizeof v is larger, so the padding is zeroed before the whole
    // array is copied into v.
    unsigned char bytes[sizeof v] = {};
    std::memcpy(bytes, &e.sig, 8);
    std::memcpy(bytes + 8, &e.se, 2);
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

// The inverse of toHardware. It takes only the ten value bytes, so whatever the padding holds
// can't make two equal values differ.
soft::Extended fromHardware(long double v) {
    soft::Extended e;
    unsigned char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    std::memcpy(&e.sig, bytes, 8);
    std::memcpy(&e.se, bytes + 8, 2);
    return e;
}

// Operands that reach every path: any exponent with subnormals, neighbours of one
// exponent (cancellation, alignment by a few bits), short significands (exact sums and
// ties), integers and halves, and the special values.
class Operands {
  public:
    // Draws one of ten kinds. Without near, kinds 0 to 3 keep the fully random significand and
    // exponent, as do kind 9 and seven in eight of kind 7.
    soft::Extended next(const soft::Extended* near = nullptr) {
        const int kind = static_cast<int>(rng_() % 10);
        uint64_t sig = rng_() | soft::kTopBit;
        int exponent = static_cast<int>(rng_() % 0x7FFF);
        if (near && kind < 4) {
            // The offset runs from -65 to 65, just past the 64-bit significand at both ends, so
            // the smaller operand can be shifted out entirely. The sum may leave the exponent
            // range; the clamp below brings it back.
            exponent = (near->se & soft::kExponentMask) + static_cast<int>(rng_() % 131) - 65;
            // Keeps the upper 48 bits of near, so that with equal exponents and signs a
            // subtraction cancels most of the significand.
            if (kind == 0) sig = near->sig ^ (rng_() & 0xFFFF);
        } else if (kind == 4) {
            // The shift is at most 63, so the top bit survives; a shift of 60 leaves four bits
            // that may be set.
            sig &= ~0ull << (rng_() % 64);  // few significant bits
            exponent = soft::kBias + static_cast<int>(rng_() % 80) - 40;
        } else if (kind == 5) {
            const long double v =
                static_cast<long double>(static_cast<int64_t>(rng_() % 2001) - 1000) / 2;
            return fromHardware(v);
        } else if (kind == 6) {
            exponent = static_cast<int>(rng_() % 3);  // subnormal and smallest normals
        } else if (kind == 7 && rng_() % 8 == 0) {
            static const soft::Extended specials[] = {soft::zero(false), soft::zero(true),
                                                      soft::infinity(false), soft::infinity(true),
                                                      soft::defaultNaN()};
            return specials[rng_() % 5];
        } else if (kind == 8) {
            exponent = soft::kBias + static_cast<int>(rng_() % 140) - 70;
        }
        // Keeps 0x7FFF, the exponent of infinities and NaNs, for the specials above. A near
        // exponent of 10 with offset -65 gives -55 and ends as 0, a subnormal or zero.
        exponent = std::clamp(exponent, 0, 0x7FFE);
        // The format stores its integer bit explicitly. It must be clear at exponent 0 and set
        // above it, or the x87 would see an encoding it rejects as invalid. This also repairs a
        // significand borrowed from a near of the other sort.
        sig = exponent == 0 ? sig & ~soft::kTopBit : sig | soft::kTopBit;
        const uint16_t sign = (rng_() & 1) ? 0x8000 : 0;
        return {sig, static_cast<uint16_t>(sign | exponent)};
    }

  private:
    // The fixed seed repeats the same operands on each run, so the index n in a failure message is
    // enough to find the case again.
    std::mt19937_64 rng_{20011224};
};

// Equal bits, or both NaN (the x87 passes a NaN operand's payload on; we give the
// default NaN).
::testing::AssertionResult sameValue(long double hardware, soft::Extended softValue) {
    // Compares bits and not values, because == would let +0 pass for -0.
    const soft::Extended h = fromHardware(hardware);
    if (soft::isNaN(h) && soft::isNaN(softValue)) return ::testing::AssertionSuccess();
    if (h.sig == softValue.sig && h.se == softValue.se) return ::testing::AssertionSuccess();
    char text[160];
    std::snprintf(text, sizeof text, "hardware %04x:%016llx (%.21Lg), software %04x:%016llx", h.se,
                  static_cast<unsigned long long>(h.sig), hardware, softValue.se,
                  static_cast<unsigned long long>(softValue.sig));
    return ::testing::AssertionFailure() << text;
}

TEST(SoftExtended, ArithmeticMatchesTheHardwareBitForBit) {
    Operands operands;
    for (int n = 0; n < 2000000; ++n) {
        const soft::Extended a = operands.next();
        const soft::Extended b = operands.next(&a);
        const long double x = toHardware(a), y = toHardware(b);
        ASSERT_TRUE(sameValue(x + y, soft::add(a, b))) << "+ at " << n;
        ASSERT_TRUE(sameValue(x - y, soft::sub(a, b))) << "- at " << n;
        ASSERT_TRUE(sameValue(x * y, soft::mul(a, b))) << "* at " << n;
        ASSERT_TRUE(sameValue(x / y, soft::div(a, b))) << "/ at " << n;
        ASSERT_TRUE(sameValue(__builtin_sqrtl(x), soft::sqrt(a))) << "sqrt at " << n;
        // A NaN operand makes all three comparisons false, which leaves 2, the answer expected for
        // unordered operands.
        const int order = x < y ? -1 : x > y ? 1 : x == y ? 0 : 2;
        ASSERT_EQ(order, soft::compare(a, b)) << "compare at " << n;
    }
}

// The pairs' error-free steps taken in one step give the bits their steps give,
// wherever they are taken (the rest is left to the steps).
TEST(SoftExtended, ErrorFreeStepsInOneStepEqualTheirSteps) {
    using namespace soft;
    Operands operands;
    const Extended k = fromDouble(4294967297.0);  // the products' split, 2^32 + 1
    // Makes no exception for NaN, unlike sameValue: both sides come from the software arithmetic.
    const auto same = [](Extended x, Extended y) { return x.sig == y.sig && x.se == y.se; };
    const auto bits = [](Extended x) {
        char text[32];
        std::snprintf(text, sizeof text, "%04x:%016llx", x.se,
                      static_cast<unsigned long long>(x.sig));
        return std::string(text);
    };
    int taken[3] = {0, 0, 0};
    for (int n = 0; n < 1000000; ++n) {
        const Extended a = operands.next();
        // Every fourth b near a 64-bit shift below a: the lower half of a pair.
        Extended b = operands.next(&a);
        // Since n is a multiple of 4 here, n % 5 still takes each value from 0 to 4, so b lands 63
        // to 67 binary places below a, on both sides of the last bit of a. The sign of b is kept.
        if (n % 4 == 0)
            b.se = static_cast<uint16_t>((b.se & 0x8000) |
                                         std::clamp((a.se & 0x7FFF) - 63 - n % 5, 1, 0x7FFE));
        const auto where = [&] {
            return "a " + bits(a) + ", b " + bits(b) + " at " + std::to_string(n);
        };
        Extended s, e;
        // A false return means the one-step form declined, and s and e are then not looked at.
        // With a = 2^64 and b = 1 the steps give ss = 2^64, bb = 0 and an error of 1.
        if (twoSum(a, b, s, e)) {
            ++taken[0];
            const Extended ss = add(a, b), bb = sub(ss, a);
            ASSERT_TRUE(same(s, ss) && same(e, add(sub(a, sub(ss, bb)), sub(b, bb))))
                << "twoSum, " << where();
        }
        // The steps yield the true error only under conditions such as |a| >= |b|. The test
        // compares with the steps' bits, not with the true error, so operands in the other order
        // are held to the same rule.
        if (fastTwoSum(a, b, s, e)) {
            ++taken[1];
            const Extended ss = add(a, b);
            ASSERT_TRUE(same(s, ss) && same(e, sub(b, sub(ss, a)))) << "fastTwoSum, " << where();
        }
        if (twoProd(a, b, s, e)) {
            ++taken[2];
            // Cuts v into two halves of at most 32 bits, so that their products fit a 64-bit
            // significand. For v = 2^32 + 1, c rounds to 2^64 + 2^33, c - v to 2^64 + 2^32, and
            // the halves are 2^32 and 1.
            const auto split = [&](Extended v, Extended& hi, Extended& lo) {
                const Extended c = mul(k, v);
                hi = sub(c, sub(c, v));
                lo = sub(v, hi);
            };
            Extended ah, al, bh, bl;
            split(a, ah, al);
            split(b, bh, bl);
            const Extended p = mul(a, b);
            // The order of the additions is part of the expected result: p is taken from the
            // largest product first, and another order could round differently.
            const Extended rest =
                add(add(add(sub(mul(ah, bh), p), mul(ah, bl)), mul(al, bh)), mul(al, bl));
            ASSERT_TRUE(same(s, p) && same(e, rest)) << "twoProd, " << where();
        }
    }
    // Each taken on most operands, not left to the steps.
    for (const int t : taken) EXPECT_GT(t, 400000);
}

TEST(SoftExtended, ConversionsAndWholeNumbersMatchTheHardware) {
    Operands operands;
    std::mt19937_64 rng(1);
    for (int n = 0; n < 1000000; ++n) {
        const soft::Extended a = operands.next();
        const long double x = toHardware(a);
        const float f = static_cast<float>(x);
        const double d = static_cast<double>(x);
        const float sf = soft::toFloat(a);
        const double sd = soft::toDouble(a);
        // Two NaNs are skipped, since their payloads may differ; memcmp holds the rest to the bit,
        // the sign of zero included.
        if (!(f != f && sf != sf)) {
            ASSERT_EQ(std::memcmp(&f, &sf, sizeof f), 0) << "float at " << n;
        }
        if (!(d != d && sd != sd)) {
            ASSERT_EQ(std::memcmp(&d, &sd, sizeof d), 0) << "double at " << n;
        }
        ASSERT_TRUE(sameValue(__builtin_rintl(x), soft::toWhole(a, false))) << "rint at " << n;
        ASSERT_TRUE(sameValue(__builtin_floorl(x), soft::toWhole(a, true))) << "floor at " << n;
        // Back in from double and float, whatever their bits.
        const uint64_t bits = rng();
        double anyDouble;
        std::memcpy(&anyDouble, &bits, sizeof anyDouble);
        ASSERT_TRUE(sameValue(static_cast<long double>(anyDouble), soft::fromDouble(anyDouble)));
        // The shift of 0 to 63 spreads the magnitudes from full 64-bit values down to 0 and -1.
        // Each fits the 64-bit significand, so the conversion is exact.
        const int64_t i = static_cast<int64_t>(rng()) >> (rng() % 64);
        ASSERT_TRUE(sameValue(static_cast<long double>(i), soft::fromInt64(i)));
    }
}
#endif

// The number rules, on whichever real this build has.
TEST(Real, StoringIntoIntegersRoundsToNearestWithTiesToEven) {
    const struct {
        double value;
        int expected;
    } cases[] = {{0.5, 0},           {1.5, 2},   {2.5, 2},     {62.5, 62},
                 {-0.5, 0},          {-1.5, -2}, {0.49999, 0}, {32767.4, 32767},
                 {-32768.5, -32768}, {-2.5, -2}, {1e-300, 0},  {-7.75, -8}};
    for (const auto& c : cases) {
        // The range applies after rounding: -32768.5 is a tie that goes to the even -32768 and
        // still fits 16 bits.
        EXPECT_EQ(toInt16(c.value), c.expected) << c.value;
        EXPECT_EQ(toInt32(c.value), c.expected) << c.value;
    }
    EXPECT_EQ(toInt32(2147483647.4), 2147483647);
    // 32767.5 ties to the even 32768, one past the largest 16-bit value. NaN has no integer and
    // must be refused too.
    for (double outside : {32767.5, -32769.0, 1e300, static_cast<double>(NAN)}) {
        EXPECT_THROW(toInt16(outside), FatalError) << outside;
    }
    EXPECT_THROW(toInt32(2147483647.5), FatalError);
}

TEST(Real, FloorAndSingleStoresRoundOnce) {
    EXPECT_TRUE(floorReal(Real(-0.5)) == -1);
    EXPECT_TRUE(floorReal(Real(2.999)) == 2);
    EXPECT_TRUE(roundEven(Real(-2.5)) == -2);
    // 1 + 2^-24 + 2^-60 is above the float midpoint only in extended precision.
    const Real x = Real(1) + Real(1.0 / 16777216) + Real(1.0 / 1152921504606846976.0);
    // Going through double would first drop 2^-60 and leave an exact tie, which goes to the even
    // 1.0. One rounding sees a value above the midpoint and gives 1 + 2^-23.
    EXPECT_EQ(toSingle(x), 1.00000012f);
    EXPECT_EQ(toDouble(Real(1) / 3), 1.0 / 3);
}

// The ring colour of the circle blobs that a 128-bit long double rounds the other way:
// 40 + (1 - 40) * 17/26 is 14.50000000000000000173 in extended precision.
TEST(Real, ExtendedPrecisionDecidesTheRingColourTie) {
    // In exact arithmetic 39 * 17/26 is 25.5, so the result would be 14.5 and tie to 14. The
    // extended rounding lifts it just above the tie, hence 15.
    const Real t = Real(17) / 26;
    EXPECT_EQ(toInt16(40 + (1 - 40) * t), 15);
}

TEST(Real, TranscendentalFunctionsAtTheirExactPoints) {
    EXPECT_TRUE(sin(Real(0)) == 0);
    EXPECT_TRUE(cos(Real(0)) == 1);
    EXPECT_TRUE(tan(Real(0)) == 0);
    EXPECT_TRUE(exp(Real(0)) == 1);
    EXPECT_TRUE(log(Real(1)) == 0);
    // Compared with ==, so a result one bit off fails. A negative base takes its sign from the
    // parity of a whole exponent: -8 for 3, but 4 for 2.
    const struct {
        double x, y, expected;
    } powers[] = {{2, 10, 1024}, {9, 0.5, 3}, {16, 0.75, 8}, {4, -0.5, 0.5}, {-2, 3, -8},
                  {-2, 2, 4},    {0, 1.5, 0}, {7, 0, 1},     {1, 1e9, 1}};
    for (const auto& p : powers) EXPECT_TRUE(pow(p.x, p.y) == p.expected) << p.x << "^" << p.y;
    // A negative base with a fractional exponent has no real result. NaN is the one value unequal
    // to itself, which is what the next line tests.
    const Real nan = pow(-2, 0.5);
    EXPECT_FALSE(nan == nan);
    EXPECT_FALSE(sqrt(Real(-1)) == sqrt(Real(-1)));
}

TEST(Real, SineAndCosineAtOnceAreEachOnesBits) {
    // Comparing the raw parts lets the NaN results for infinite and NaN arguments match, and tells
    // -0 from 0; == on the values would do neither.
    const auto bits = [](Real r) { return std::pair(r.signExponent(), r.significand()); };
    const double xs[] = {0.0,      -0.0, 1e-30, 0.005f, 1.5,      -3, 100.25,
                         131072.5, 1e6,  1e300, -1e300, HUGE_VAL, NAN};
    for (const double x : xs) {
        Real sine, cosine;
        sinAndCos(x, sine, cosine);
        EXPECT_EQ(bits(sine), bits(sin(x))) << "sin " << x;
        EXPECT_EQ(bits(cosine), bits(cos(x))) << "cos " << x;
    }
}

}  // namespace
}  // namespace retrace
