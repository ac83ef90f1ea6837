// The quick double answers against the reals' own, on every ray the walk can cast and
// on arguments across the functions' ranges: wherever a quick answer is given, it is
// the real one, and it is given for all but a few arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "raycaster/view.h"
#include "runtime/real.h"
#include "runtime/real_quick.h"

namespace retrace {
namespace {

// Every ray heading of every heading the walk faces, at its step of 60/320 degrees.
struct Ray {
    int16_t heading;
    float a;
};
std::vector<Ray> walkRays() {
    std::vector<Ray> rays;
    for (int16_t h = 0; h <= 360; ++h) {
        float a = firstRayHeading(h);
        for (int n = 0; n < 320; ++n) {
            a = nextRayHeading(a, 0.1875f);
            rays.push_back({h, a});
        }
    }
    return rays;
}

const Real kRad = 57.3f;

TEST(RealQuick, TangentAsAFloatIsTheRealOneWhereverItIsGiven) {
    std::vector<Real> arguments;
    for (const Ray& r : walkRays()) arguments.push_back(Real(r.a) / kRad);
    std::mt19937_64 random(28);
    std::uniform_real_distribution<double> across(-7.99, 7.99);
    for (int i = 0; i < 200000; ++i) arguments.push_back(Real(across(random)));
    // Next to the poles and the zeros, where the tangent is least well conditioned.
    for (int k = -5; k <= 5; ++k) {
        for (int i = -2000; i <= 2000; ++i)
            arguments.push_back(Real(k * 1.5707963267948966 + i * 1e-9));
    }
    int given = 0;
    for (const Real& x : arguments) {
        float quick = 0;
        if (!tanToSingle(x, quick)) continue;
        ++given;
        ASSERT_EQ(quick, toSingle(tan(x))) << "at " << toDouble(x);
    }
    EXPECT_GT(given, static_cast<int>(arguments.size()) - 20);
    float unused = 0;
    EXPECT_FALSE(tanToSingle(Real(8), unused));
    EXPECT_FALSE(tanToSingle(Real(-8.5), unused));
}

TEST(RealQuick, DistanceRoundingOffTheHeadingIsTheRealOneWhereverItIsGiven) {
    std::vector<Real> angles;
    for (const Ray& r : walkRays()) angles.push_back((Real(r.heading) - r.a) / kRad);
    std::mt19937_64 random(29);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(angles.size()) - 1);
    std::uniform_int_distribution<int32_t> distance(1, 32767);
    long given = 0, asked = 0;
    for (int i = 0; i < 300000; ++i) {
        const Real y = angles[static_cast<std::size_t>(pick(random))];
        const int32_t n = i < 100000 ? i % 3000 + 1 : distance(random);
        const Real c = cos(y);
        const Real product = Real(n) * c;
        // Out of the 16-bit range the real path decides (and stops the demo).
        if (!(product > -32767 && product < 32767)) continue;
        ++asked;
        int16_t quick = 0;
        if (!roundedProduct(n, cosNear(y), quick)) continue;
        ++given;
        ASSERT_EQ(quick, toInt16(product)) << n << " at " << toDouble(y);
    }
    EXPECT_GT(given, asked - 5);
}

TEST(RealQuick, SineAndCosineAsFloatsAreTheRealOnesWhereverGiven) {
    std::vector<Real> arguments;
    std::mt19937_64 random(31);
    std::uniform_real_distribution<float> across(-1023.0f, 1023.0f), turn(-20.0f, 20.0f);
    for (int i = 0; i < 100000; ++i) arguments.push_back(Real(across(random)));
    for (int i = 0; i < 100000; ++i) arguments.push_back(Real(turn(random)));
    // The floats next to the multiples of pi/2, where one of the two is near zero.
    for (int k = -600; k <= 600; ++k) {
        float f = static_cast<float>(k * 1.5707963267948966);
        for (int i = 0; i < 8; ++i) f = std::nextafter(f, 2000.0f), arguments.push_back(Real(f));
    }
    int given = 0;
    for (const Real& x : arguments) {
        float s = 0, c = 0;
        if (!sinCosToSingle(x, s, c)) continue;
        ++given;
        ASSERT_EQ(s, toSingle(sin(x))) << "sin at " << toDouble(x);
        ASSERT_EQ(c, toSingle(cos(x))) << "cos at " << toDouble(x);
    }
    EXPECT_GT(given, static_cast<int>(arguments.size()) - 1300);
    float s = 0, c = 0;
    EXPECT_FALSE(sinCosToSingle(Real(0), s, c));
    EXPECT_FALSE(sinCosToSingle(Real(1024), s, c));
    EXPECT_FALSE(sinCosToSingle(Real(-2000.5), s, c));
}

TEST(RealQuick, ScaledSinesAreTheRealOnes) {
    // The wave tables' entries and the lights' and blobs' paths, frame by frame.
    long differ = 0, cases = 0;
    const auto check = [&](Real x, int amplitude) {
        ++cases;
        if (sineTimes(x, amplitude) != toInt16(sin(x) * amplitude)) ++differ;
    };
    for (const int divisor : {16, 25, 35, 45, 50, 63}) {
        for (long i = -700; i <= 800; ++i) {
            for (const int amplitude : {24, 31, 48, 63, 75, 127})
                check(Real(i) / divisor, amplitude);
        }
    }
    for (int period = 15; period <= 35; ++period) {
        for (int frame = 0; frame <= 2100; ++frame) {
            for (const int amplitude : {64, 80, 300, 320}) check(Real(frame) / period, amplitude);
        }
    }
    EXPECT_EQ(differ, 0) << "of " << cases;
}

TEST(RealQuick, WholeQuotientsRoundAsTheReals) {
    // The fades' steps (ties included, at even step counts) and the blobs' ring shades.
    for (const int steps : {1, 2, 3, 4, 7, 16, 32, 63, 64, 100}) {
        for (int from = -3; from <= 66; from += 3) {
            for (int difference = -70; difference <= 70; difference += 7) {
                for (int i = 1; i <= steps; ++i) {
                    const Real v = from + Real(i) * difference / steps;
                    ASSERT_EQ(
                        roundedQuotient(int64_t{from} * steps + int64_t{i} * difference, steps),
                        toInt32(v))
                        << from << " + " << i << " * " << difference << " / " << steps;
                }
            }
        }
    }
    for (int v = 0; v <= 63; ++v) {
        for (int c = -63; c <= 63; ++c)
            ASSERT_EQ(roundedQuotient(v * c, 63), toInt16(Real(v) * c / 63)) << v << " " << c;
    }
    // Halves go to the even neighbour, below zero too.
    EXPECT_EQ(roundedQuotient(5, 2), 2);
    EXPECT_EQ(roundedQuotient(7, 2), 4);
    EXPECT_EQ(roundedQuotient(-5, 2), -2);
    EXPECT_EQ(roundedQuotient(-7, 2), -4);
}

TEST(RealQuick, GridCrossingsAreTheRealOnesWhereverGiven) {
    std::vector<float> tangents;
    for (const Ray& r : walkRays()) tangents.push_back(toSingle(tan(Real(r.a) / kRad)));
    std::mt19937_64 random(30);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(tangents.size()) - 1);
    std::uniform_int_distribution<int32_t> place(0, 2047), line(-65, 64);
    long given = 0, asked = 0;
    for (int i = 0; i < 300000; ++i) {
        const float t = tangents[static_cast<std::size_t>(pick(random))];
        const int32_t x = place(random), a = line(random);
        // Out of the 16-bit range the real path decides (and stops the demo).
        const Real sum = x + Real(a) / t, difference = x - Real(a) * t;
        int16_t quick = 0;
        if (sum > -32767 && sum < 32767) {
            ++asked;
            if (roundedSumOfQuotient(x, a, t, quick)) {
                ++given;
                ASSERT_EQ(quick, toInt16(sum)) << x << " + " << a << " / " << t;
            }
        }
        if (difference > -32767 && difference < 32767) {
            ++asked;
            if (roundedDifferenceOfProduct(x, a, t, quick)) {
                ++given;
                ASSERT_EQ(quick, toInt16(difference)) << x << " - " << a << " * " << t;
            }
        }
    }
    EXPECT_GT(given, asked - 5);
    // A tie, a zero divisor and a sum out of range are left to the reals.
    int16_t unused = 0;
    EXPECT_FALSE(roundedSumOfQuotient(3, 1, 2.0f, unused));
    EXPECT_FALSE(roundedDifferenceOfProduct(3, 5, 0.5f, unused));
    EXPECT_FALSE(roundedSumOfQuotient(3, 1, 0.0f, unused));
    EXPECT_FALSE(roundedDifferenceOfProduct(0, 64, 1e6f, unused));
}

TEST(RealQuick, ARoundingNearAHalfOrOutOfRangeIsLeftToTheReals) {
    struct Case {
        int32_t n;
        double near;
        bool given;
        int16_t value;
    };
    for (const Case& c : {Case{1, 0.75, true, 1}, Case{2, 0.2, true, 0}, Case{-7, 0.3, true, -2},
                          Case{-7, 0.4, true, -3}, Case{3000, 0.99, true, 2970},
                          Case{1, 0.5, false, 0}, Case{3, 0.5, false, 0}, Case{-3, 0.5, false, 0},
                          Case{5, 0.1 + 1e-12, false, 0}, Case{40000, 1.0, false, 0}}) {
        int16_t value = 0;
        EXPECT_EQ(roundedProduct(c.n, c.near, value), c.given) << c.n << " " << c.near;
        if (c.given) {
            EXPECT_EQ(value, c.value) << c.n << " " << c.near;
        }
    }
    EXPECT_NE(cosNear(Real(9)), cosNear(Real(9)));  // NaN: out of its range
}

}  // namespace
}  // namespace retrace
