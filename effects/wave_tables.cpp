#include "effects/wave_tables.h"

#include <algorithm>
#include <cmath>

#include "display/real.h"

namespace retrace {

int16_t sineEntry(long double amplitude, long i, long double divisor) {
    return toInt16(amplitude * std::sin(static_cast<long double>(i) / divisor));
}

void fillPlasmaWaves(WaveTables& waves) {
    waves.waveA.fill(0);
    waves.waveB.fill(0);
    for (long i = -640; i <= 518; ++i) waves.waveA[i] = sineEntry(31, i, 16);
    for (long i = -640; i <= 715; ++i) waves.waveB[i] = sineEntry(75, i, 63);
}

void buildFoldTable(FoldTable& fold) {
    for (long v = FoldTable::first; v <= FoldTable::last; ++v) {
        fold[v] = static_cast<int16_t>(((v + 512) % 256) / 2);
    }
}

void buildSpotQuarter(SpotQuarter& spot, float exponent) {
    const long double power = exponent;
    for (int j = 0; j < 100; ++j) {
        for (int k = 0; k < 160; ++k) {
            int32_t value = 255;
            if (k != 159 || j != 99) {
                const long double d = std::sqrt(
                    static_cast<long double>((159 - k) * (159 - k) + (99 - j) * (99 - j)));
                value = std::min<int32_t>(255, 16384 / toInt32(std::pow(d, power)));
            }
            spot[160 * j + k] = static_cast<int16_t>(value);
        }
    }
}

}  // namespace retrace
