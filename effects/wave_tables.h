#pragma once
// The tables the pixel effects share: the plasma waves in the demo state's scratch
// tables (state/scratch_tables.h), the plasma fold, the light spots.
#include <cstdint>

#include "display/offset_table.h"
#include "state/scratch_tables.h"

namespace retrace {

// Folds a plasma value (the sum of four waves, -168..168) onto the 128-colour cycle.
using FoldTable = OffsetTable<int16_t, -168, 168>;

// waveA[i] = round(31 sin(i / 16)) for i = -640..518 and waveB[i] = round(75 sin(i / 63))
// for i = -640..715. The entries above those runs are 0: the sphere's look-ups reach
// them once it hangs below the screen.
void fillPlasmaWaves(WaveTables& waves);

// foldTable[v] = ((v + 512) mod 256) \ 2: continuous across 0, so the fold has no seam.
void buildFoldTable(FoldTable& fold);

// round(amplitude * sin(i / divisor)), evaluated in extended precision, ties to even.
int16_t sineEntry(long double amplitude, long i, long double divisor);

// A quarter of a light spot, 160 x 100, brightest in its corner (159, 99):
// min(255, 16384 \ round(d ^ exponent)) at distance d from the corner, 255 there.
using SpotQuarter = OffsetTable<int16_t, 0, 15999>;
void buildSpotQuarter(SpotQuarter& spot, float exponent);

}  // namespace retrace
