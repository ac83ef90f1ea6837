#include "object3d/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pc/costs.h"
#include "runtime/pacing.h"
#include "runtime/palette.h"
#include "support/fatal.h"
#include "support/frame_pass.h"
#include "support/lanes.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace retrace {

namespace {

struct ByteRange {
    int16_t from, to;  // inclusive
};
constexpr ByteRange kUnpacedStretches[] = {{0, 10},      {780, 936},   {1320, 1440},
                                           {2162, 2400}, {3520, 3640}, {4180, 4230}};

// Out of line, so that the loops that may throw it carry none of the throw's work.
[[noreturn, gnu::noinline, gnu::cold]] void shadeOverflow() {
    throw FatalError("Overflow");
}

}  // namespace

uint8_t dotColour(float z, int16_t viewDistance) {
    // Divide, multiply, subtract, in that order: the ties at depth D/160 depend on it.
    const double shade = std::rint(256.0 - static_cast<double>(z) / viewDistance * 80.0);
    if (shade < 80.0) return 80;
    // A dot so far behind the viewer that its shade leaves 16 bits is the machine's
    // overflow error, as for any 16-bit store.
    if (!(shade <= 32767.0)) shadeOverflow();
    return static_cast<uint8_t>(static_cast<int32_t>(shade) & 0xFF);
}

#if defined(__wasm_simd128__)
namespace {

// dotColour of the points from 0 on into `shades`, two at a time, one in each lane, by
// the same steps: up to the last pair before n or before the first pair with a dot that
// overflows. Returns how many were set.
int dotColours(const float* z, int n, int16_t viewDistance, uint8_t* shades) {
    const v128_t distance = wasm_f64x2_splat(viewDistance), scale = wasm_f64x2_splat(80.0),
                 top = wasm_f64x2_splat(256.0), least = wasm_f64x2_splat(80.0),
                 most = wasm_f64x2_splat(32767.0);
    int k = 0;
    for (; k + 2 <= n; k += 2) {
        const v128_t depth = wasm_f64x2_promote_low_f32x4(wasm_v128_load64_zero(z + k));
        const v128_t shade = wasm_f64x2_nearest(
            wasm_f64x2_sub(top, wasm_f64x2_mul(wasm_f64x2_div(depth, distance), scale)));
        if (!wasm_i64x2_all_true(wasm_f64x2_le(shade, most))) break;
        const v128_t whole = wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_pmax(shade, least));
        shades[k] = static_cast<uint8_t>(wasm_i32x4_extract_lane(whole, 0));
        shades[k + 1] = static_cast<uint8_t>(wasm_i32x4_extract_lane(whole, 1));
    }
    return k;
}

}  // namespace
#else
namespace {

// dotColour of the points from 0 on into `shades`, by the same steps, four at a time:
// up to the last four before n or before the first four with a dot that overflows.
// Returns how many were set. A shade is rounded to a whole number by the addition of
// 1.5 * 2^52, whose sum's low bits are that number (ties to even, as rint) for any
// shade that matters: one below -2^51 stays below 80.
RETRACE_WIDE_LOOP int dotColours(const float* z, int n, int16_t viewDistance, uint8_t* shades) {
    using D4 = double __attribute__((vector_size(32)));
    using I4 = int32_t __attribute__((vector_size(16)));
    const double distance = viewDistance, whole = 6755399441055744.0;
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const D4 depth = {z[k], z[k + 1], z[k + 2], z[k + 3]};
        D4 shade = 256.0 - depth / distance * 80.0;
        shade = (shade + whole) - whole;
        const auto fits = shade <= 32767.0;
        if (!(fits[0] & fits[1] & fits[2] & fits[3])) break;
        const I4 index = __builtin_convertvector(shade < 80.0 ? 80.0 : shade, I4);
        for (int i = 0; i < 4; ++i) shades[k + i] = static_cast<uint8_t>(index[i] & 0xFF);
    }
    return k;
}

}  // namespace
#endif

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

RETRACE_FRAME_PASS void drawPoints(DisplayServices& services, ObjectShowState& s) {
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
    uint8_t shades[ObjectShowState::kPointSlots];
    const int shaded = n > 0 ? dotColours(s.viewZ.data(), n, distance, shades) : 0;
    const auto plot = [&](int k) {
        // Each point's erase comes right before its own draw, so a later point's erase
        // may wipe an earlier point's new dot: the demo draws that way.
        int px = s.screenX[k][1] + 160;
        int py = s.screenY[k][1];
        if (px > -1 && px < 320 && py > -101 && py < 100) vram[s.screenRowOffset[py] + px] = 0;
        const uint8_t shade = k < shaded ? shades[k] : dotColour(s.viewZ[k], distance);
        px = s.screenX[k][0] + 160;
        py = s.screenY[k][0];
        if (px > -1 && px < 320 && py > -101 && py < 100) vram[s.screenRowOffset[py] + px] = shade;
    };
    for (int k = 0; k < n;) {
        // The points whose time ends before the beam's next line are plotted with their
        // time taken together: no line is passed, nothing sees them apart. The next
        // point's time then passes the line.
        const int quiet = static_cast<int>(
            std::min<uint64_t>(services.pc.spendsBeforeNextLine(cost::show::pointDrawNs), n - k));
        for (int end = k + quiet; k < end; ++k) plot(k);
        if (quiet > 0) services.pc.spend(cost::show::pointDrawNs * quiet);
        if (k < n) {
            plot(k++);
            services.pc.spend(cost::show::pointDrawNs);
        }
    }
    if (isUnpacedStretch(s.bytesConsumed)) return;
    waitRetraceStart(services);
    waitRetraceEnd(services);
}

}  // namespace retrace
