/*
 * Works out sines, folds and fall-offs ahead of drawing, so that the pixel loops only look values
 * up. The waves and the fold are filled entry by entry. A light spot goes through a
 * one-dimensional table by squared distance first, which its pixels then share.
 */
#include "effects/wave_tables.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/dos.h"
#include "runtime/real.h"
#include "runtime/real_quick.h"

namespace retrace {

int16_t sineEntry(Real amplitude, long i, Real divisor) {
    return sineTimes(Real(i) / divisor, amplitude);
}

void fillPlasmaWaves(WaveTables& waves) {
    waves.waveA.fill(0);
    waves.waveB.fill(0);
    for (long i = -640; i <= 518; ++i) waves.waveA[i] = sineEntry(31, i, 16);
    for (long i = -640; i <= 715; ++i) waves.waveB[i] = sineEntry(75, i, 63);
}

void buildFoldTable(FoldTable& fold) {
    for (long v = FoldTable::first; v <= FoldTable::last; ++v) {
        // Adding 512 keeps the dividend positive, since % keeps the sign of a negative one: -1
        // gives 511, then 255, then 127, next to 0 on the cycle.
        fold[v] = static_cast<int16_t>(((v + 512) % 256) / 2);
    }
}

namespace {

// min(255, 16384 \ round(sqrt(n) ^ exponent)) for a squared distance n >= 1.
int16_t falloff(long n, Real exponent) {
    const Real d = sqrt(Real(n));
    // With n at least 1 and a positive exponent the divisor is at least 1; n = 0 would divide by
    // zero.
    return static_cast<int16_t>(std::min<int32_t>(255, 16384 / toInt32(pow(d, exponent))));
}

// byN[lo..hi] from the values at the two ends; between two equal values every value is
// the same, since the fall-off never rises.
void fillFalloff(std::vector<int16_t>& byN, long lo, long hi, int16_t atLo, int16_t atHi,
                 Real exponent) {
    if (atLo == atHi) {
        std::fill(byN.begin() + lo, byN.begin() + hi + 1, atLo);
        return;
    }
    byN[static_cast<std::size_t>(lo)] = atLo;
    byN[static_cast<std::size_t>(hi)] = atHi;
    if (hi - lo < 2) return;
    // At least one entry lies between the ends here, so mid differs from both and each half is
    // shorter.
    const long mid = lo + (hi - lo) / 2;
    const int16_t atMid = falloff(mid, exponent);
    fillFalloff(byN, lo, mid, atLo, atMid, exponent);
    fillFalloff(byN, mid, hi, atMid, atHi, exponent);
}

}  // namespace

// Entry (0, 0) must be the farthest from the centre, as byN ends at its squared distance: 159 *
// 159 + 99 * 99 = 35082 for (159, 99).
void buildQuarterFalloff(int16_t* quarter, int centreK, int centreJ, Real exponent) {
    const long farthest =
        static_cast<long>(centreK) * centreK + static_cast<long>(centreJ) * centreJ;
    // The bisection starts at 1, so entry 0, the centre, keeps this 255.
    std::vector<int16_t> byN(static_cast<std::size_t>(farthest + 1), 255);
    fillFalloff(byN, 1, farthest, falloff(1, exponent), falloff(farthest, exponent), exponent);
    for (int j = 0; j < 100; ++j) {
        for (int k = 0; k < 160; ++k) {
            const long n = static_cast<long>(centreK - k) * (centreK - k) +
                           static_cast<long>(centreJ - j) * (centreJ - j);
            quarter[160 * j + k] = byN[static_cast<std::size_t>(n)];
        }
    }
}

void buildSpotQuarter(SpotQuarter& spot, float exponent) {
    buildQuarterFalloff(spot.data(), 159, 99, exponent);
}

int16_t randomBelow(DisplayServices& services, Real base, Real span) {
    // The floor comes before the conversion, which rounds: base 10 and span 5 give 10..14, never
    // 15.
    return toInt16(floorReal(base + span * Real(random(services))));
}

}  // namespace retrace
