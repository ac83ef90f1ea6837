#include "object3d/object_file.h"

#include <algorithm>
#include <cstring>

#include "display/costs.h"
#include "display/files.h"

namespace retrace {

void fillScreen(Services& sv, int16_t colour) {
    std::memset(sv.pc.videoMemory(), colour & 0xFF, 64000);
    sv.pc.spend(cost::show::screenFillNs);
}

void loadObjectFile(Services& sv, ObjectShowState& show, std::string_view name) {
    fillScreen(sv, 0);
    openFile(sv, name, kObjectFile);
    const auto count = static_cast<int16_t>(readWord(sv, kObjectFile));
    readWord(sv, kObjectFile);  // the two further counts mean nothing to the show
    readWord(sv, kObjectFile);
    const int16_t kept = std::min<int16_t>(count, ObjectShowState::kPointSlots);
    show.pointCount = kept;
    const auto bytes = readBytes(sv, kObjectFile, kept > 0 ? 3 * kept : 0);
    for (int k = 0; k < kept; ++k) {
        show.modelX[k] = static_cast<int16_t>(bytes[3 * k] - 128);
        show.modelY[k] = static_cast<int16_t>(bytes[3 * k + 1] - 128);
        show.modelZ[k] = static_cast<int16_t>(bytes[3 * k + 2] - 128);
    }
    closeFile(sv, kObjectFile);
}

}  // namespace retrace
