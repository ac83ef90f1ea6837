/*
 * Reads a model's points from a file into the show's model arrays, blanking the screen first and
 * closing the file at the end.
 */
#include "object3d/object_file.h"

#include <algorithm>

#include "object3d/renderer.h"
#include "runtime/files.h"

namespace retrace {

void loadObjectFile(DisplayServices& services, ObjectShowState& show, std::string_view name) {
    fillScreen(services, 0);
    openFile(services, name, kObjectFile);
    const auto count = static_cast<int16_t>(readWord(services, kObjectFile));
    readWord(services, kObjectFile);  // the two further counts mean nothing to the show
    readWord(services, kObjectFile);
    // Only the upper end is clamped: a negative count reaches pointCount, and the guard below then
    // asks for zero bytes.
    const int16_t kept = std::min<int16_t>(count, ObjectShowState::kPointSlots);
    show.pointCount = kept;
    const auto bytes = readBytes(services, kObjectFile, kept > 0 ? 3 * kept : 0);
    for (int k = 0; k < kept; ++k) {
        show.modelX[k] = static_cast<int16_t>(bytes[3 * k] - 128);
        show.modelY[k] = static_cast<int16_t>(bytes[3 * k + 1] - 128);
        show.modelZ[k] = static_cast<int16_t>(bytes[3 * k + 2] - 128);
    }
    closeFile(services, kObjectFile);
}

}  // namespace retrace
