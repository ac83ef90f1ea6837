// One frame of the walk: 320 rays cast through the committed map and 64000 pixels
// presented, with the overview on (its blend is the dearer case), at a heading the
// walk has faced before; and a frame of a turn. Target: under 0.25 ms of one core.
#include <benchmark/benchmark.h>

#include <vector>

#include "pc/host_link.h"
#include "pc/pc.h"
#include "raycaster/map_file.h"
#include "raycaster/view.h"
#include "raycaster/walk_state.h"
#include "runtime/services.h"

namespace retrace {
namespace {

struct View {
    const char* name;
    int16_t x, y, angle;
};

// A corridor, the pillar hall and the great hall, looking down their longest lines.
constexpr View kViews[] = {
    {"corridor", 400, 225, 0}, {"pillar hall", 850, 300, 0}, {"great hall", 1000, 1800, 45}};

// The committed map loaded and the view tables built, the player standing at `view`.
struct Walk {
    explicit Walk(const View& view) {
        loadMap(services, walk, "wolfmap0.wad");
        buildViewTables(walk);
        walk.playerX = view.x;
        walk.playerY = view.y;
        walk.playerAngle = view.angle;
    }
    UnwatchedHost host;
    Pc pc{host, 0.0};
    DisplayServices services{pc, RETRACE_SOURCE_DIR "/data", ""};
    WalkState walk;
};

void BM_WalkFrame(benchmark::State& state) {
    const View& view = kViews[state.range(0)];
    Walk w(view);
    WalkState& walk = w.walk;
    walk.overviewOn = 1;
    std::vector<uint8_t> framebuffer(64000);
    state.SetLabel(view.name);
    for (auto _ : state) {
        castRays(walk);
        presentView(walk, framebuffer.data());
        benchmark::DoNotOptimize(framebuffer.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WalkFrame)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_WalkCastRays(benchmark::State& state) {
    Walk w(kViews[2]);
    WalkState& walk = w.walk;
    for (auto _ : state) {
        castRays(walk);
        benchmark::DoNotOptimize(walk.wallHeight.data());
    }
}
BENCHMARK(BM_WalkCastRays)->Unit(benchmark::kMicrosecond);

// A frame of a turn: the rays at a heading the walk has not faced yet, one degree on
// from the last, as every frame of a turn casts them. Warm: as a walk turns into
// headings it has not faced, the memos filled by its earlier turns and the headings
// behind it ready; cold: as at the walk's very first frame, nothing worked out yet
// (every ray's trigonometry computed, the dearest frame there is).
void BM_WalkTurn(benchmark::State& state) {
    const bool cold = state.range(0) == 1;
    Walk w(kViews[2]);
    WalkState& walk = w.walk;
    walk.overviewOn = 1;
    std::vector<uint8_t> framebuffer(64000);
    for (int16_t a = 0; a <= 360; ++a) {
        walk.playerAngle = a;
        castRays(walk);
    }
    state.SetLabel(cold ? "cold" : "warm");
    int16_t heading = 0;
    for (auto _ : state) {
        walk.playerAngle = heading;
        if (cold) {
            walk.forgetColumnTrig();
            walk.rayTrig.clear();
            walk.offAxisCosine.clear();
        } else {
            for (int ahead = 0; ahead <= 3; ++ahead)
                walk.columnTrigOf((heading + ahead) % 361)->ready = false;
        }
        heading = static_cast<int16_t>((heading + 1) % 361);
        castRays(walk);
        presentView(walk, framebuffer.data());
        benchmark::DoNotOptimize(framebuffer.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WalkTurn)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace retrace
