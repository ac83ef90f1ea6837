#include "object3d/renderer.h"

#include <cmath>
#include <cstring>

#include "pc/costs.h"
#include "runtime/pacing.h"
#include "runtime/palette.h"
#include "support/fatal.h"

namespace retrace {

namespace {

struct ByteRange {
    int16_t from, to;  // inclusive
};
constexpr ByteRange kUnpacedStretches[] = {{0, 10},      {780, 936},   {1320, 1440},
                                           {2162, 2400}, {3520, 3640}, {4180, 4230}};

}  // namespace

uint8_t dotColour(float z, int16_t viewDistance) {
    // Divide, multiply, subtract, in that order: the ties at depth D/160 depend on it.
    const double shade = std::rint(256.0 - static_cast<double>(z) / viewDistance * 80.0);
    if (shade < 80.0) return 80;
    // A dot so far behind the viewer that its shade leaves 16 bits is the machine's
    // overflow error, as for any 16-bit store.
    if (!(shade <= 32767.0)) throw FatalError("Overflow");
    return static_cast<uint8_t>(static_cast<int32_t>(shade) & 0xFF);
}

bool isUnpacedStretch(int16_t bytesConsumed) {
    for (const ByteRange& r : kUnpacedStretches) {
        if (bytesConsumed >= r.from && bytesConsumed <= r.to) return true;
    }
    return false;
}

void buildScreenRowOffsets(ObjectShowState& s) {
    for (int32_t y = -100; y <= 99; ++y) s.screenRowOffset[y] = y * 320 + 32000;
}

void fillScreen(DisplayServices& services, int16_t colour) {
    std::memset(services.pc.videoMemory(), colour & 0xFF, 64000);
    services.pc.spend(cost::show::screenFillNs);
}

void drawPoints(DisplayServices& services, ObjectShowState& s) {
    if (s.drawMode != 0) {
        fillScreen(services, 1);
        setDacEntry(services, 0, 0, 0, 0);
        waitRetraceStart(services);
        waitRetraceEnd(services);
        setDacEntry(services, 0, 63, 0, 0);
        return;
    }
    uint8_t* vram = services.pc.videoMemory();
    const int16_t distance = s.viewDistance[s.objectId >= 0 && s.objectId <= 8 ? s.objectId : 0];
    const int n = s.pointCount;
    for (int k = 0; k < n; ++k) {
        // Each point's erase comes right before its own draw, so a later point's erase
        // may wipe an earlier point's new dot: the demo draws that way.
        int px = s.screenX[k][1] + 160;
        int py = s.screenY[k][1];
        if (px > -1 && px < 320 && py > -101 && py < 100) vram[s.screenRowOffset[py] + px] = 0;
        const uint8_t shade = dotColour(s.viewZ[k], distance);
        px = s.screenX[k][0] + 160;
        py = s.screenY[k][0];
        if (px > -1 && px < 320 && py > -101 && py < 100) vram[s.screenRowOffset[py] + px] = shade;
        services.pc.spend(cost::show::pointDrawNs);
    }
    if (isUnpacedStretch(s.bytesConsumed)) return;
    waitRetraceStart(services);
    waitRetraceEnd(services);
}

}  // namespace retrace
