#pragma once
// The two scratch tables that several pixel effects fill for their own use; the
// circle blobs read them as blobColumnFold and blobRowFold. The driver clears both
// after the 3D show. What fills them is in effects/wave_tables.h.
#include <cstdint>

#include "support/offset_table.h"

namespace retrace {

struct WaveTables {
    OffsetTable<int16_t, -640, 957> waveA;
    OffsetTable<int16_t, -640, 871> waveB;
};

}  // namespace retrace
