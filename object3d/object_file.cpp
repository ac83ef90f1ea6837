#include "object3d/object_file.h"

#include <algorithm>

#include "display/files.h"
#include "object3d/renderer.h"

namespace retrace {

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
