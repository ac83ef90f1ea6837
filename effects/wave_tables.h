#pragma once
// The tables the pixel effects share: the plasma waves in the demo state's scratch
// tables (state/scratch_tables.h), the plasma fold, the light spots.
#include <cstdint>

#include "runtime/real.h"
#include "state/scratch_tables.h"
#include "support/offset_table.h"

namespace retrace {

class DisplayServices;

// Folds a plasma value (the sum of four waves, -168..168) onto the 128-colour cycle.
using FoldTable = OffsetTable<int16_t, -168, 168>;

// waveA[i] = round(31 sin(i / 16)) for i = -640..518 and waveB[i] = round(75 sin(i / 63))
// for i = -640..715. The entries above those runs are 0: the sphere's look-ups reach
// them once it hangs below the screen.
void fillPlasmaWaves(WaveTables& waves);

// foldTable[v] = ((v + 512) mod 256) \ 2: continuous across 0, so the fold has no seam.
void buildFoldTable(FoldTable& fold);

// round(amplitude * sin(i / divisor)), evaluated in extended precision, ties to even.
int16_t sineEntry(Real amplitude, long i, Real divisor);

// A quarter of a light spot, 160 x 100, brightest in its corner (159, 99):
// min(255, 16384 \ round(d ^ exponent)) at distance d from the corner, 255 there.
using SpotQuarter = OffsetTable<int16_t, 0, 15999>;
void buildSpotQuarter(SpotQuarter& spot, float exponent);

// The same fall-off for a quarter whose centre (centreK, centreJ) may lie just beyond
// its corner, entry 160 j + k: min(255, 16384 \ round(d ^ exponent)), d the distance of
// (k, j) from the centre, 255 at the centre itself. The value falls as d grows, in at
// most 256 steps, so it is computed only where a bisection of the squared distances
// finds a step; the rest is filled in between.
void buildQuarterFalloff(int16_t* quarter, int centreK, int centreJ, Real exponent);

// The folds that unfold such a quarter into a whole 320 x 200 spot: column a gives a
// for 0..159 and 319 - a for 160..319; row b gives the start of quarter row b for 0..99
// and of row 199 - b for 100..199; every other index of the table gives 0, the
// quarter's first column or row.
template <long Lo, long Hi>
void buildColumnFold(OffsetTable<int16_t, Lo, Hi>& fold) {
    for (long a = Lo; a <= Hi; ++a)
        fold[a] = static_cast<int16_t>(a < 0 || a > 319 ? 0 : a < 160 ? a : 319 - a);
}
template <long Lo, long Hi>
void buildRowFold(OffsetTable<int16_t, Lo, Hi>& fold) {
    for (long b = Lo; b <= Hi; ++b)
        fold[b] = static_cast<int16_t>(b < 0 || b > 199 ? 0 : 160 * (b < 100 ? b : 199 - b));
}

// floor(base + span * rnd), rnd the generator's next number in [0, 1): the effects'
// random periods, amplitudes and segment lengths.
int16_t randomBelow(DisplayServices& services, Real base, Real span);

}  // namespace retrace
