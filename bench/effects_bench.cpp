// Host cost of the pixel effects: one frame of each (its counters, palette writes
// through the ports and all its pixels, without the retrace wait), averaged over the
// effect's whole run, and each effect's table set-up.
#include <benchmark/benchmark.h>

#include "effects/circle_blobs.h"
#include "effects/coloured_lights.h"
#include "effects/plasma_in_blobs.h"
#include "effects/sphere_mapping.h"
#include "effects/zoom_distort.h"
#include "pc/host_link.h"
#include "pc/pc.h"
#include "runtime/palette.h"
#include "runtime/services.h"
#include "state/demo_state.h"

namespace {

using namespace retrace;

// Each benchmark builds its own, so palette, video memory and demo state do not carry over from
// one benchmark to the next. The member order matters: pc takes host, services takes pc and demo
// takes services, and C++ initialises members in the order they are declared. The constructor body
// runs last, so the mode is set once all four exist.
struct Machine {
    UnwatchedHost host;
    Pc pc{host, 43200.0};
    DisplayServices services{pc, RETRACE_SOURCE_DIR "/data", ""};
    Demo demo{services};
    Machine() { pc.setMode(VideoMode::Vga320x200x256); }
};

// Runs frame() over and over; when the effect ends, `restart` (untimed) begins it again.
template <typename Effect, typename Restart>
void frames(benchmark::State& state, Machine& m, Effect& effect, Restart restart) {
    for (auto _ : state) {
        // A false return ends a run of the effect, yet that call is still timed and counted as an
        // iteration. The restart must leave the effect ready for the very next frame() call.
        if (!effect.frame()) {
            state.PauseTiming();
            restart();
            state.ResumeTiming();
        }
        // Byte 32160 is 100 * 320 + 160, the pixel at row 100, column 160, near the middle of the
        // screen.
        benchmark::DoNotOptimize(m.pc.videoMemory()[32160]);
    }
    // One item is one frame, so a frame costing 500 microseconds of processor time reads as about
    // 2000 items a second.
    state.SetItemsProcessed(state.iterations());
}

void BM_SphereMappingFrame(benchmark::State& state) {
    Machine m;
    setSpherePalette(m.services);
    readPalette(m.services);
    SphereMapping effect(m.demo);
    effect.prepareTables();
    // Only the motion is reset, so the tables from prepareTables() serve every run.
    frames(state, m, effect, [&] { effect.resetMotion(); });
}

void BM_SphereMappingSetUp(benchmark::State& state) {
    Machine m;
    for (auto _ : state) {
        // Built inside the loop, so the effect's construction and destruction are timed along with
        // its tables, while the machine's are not.
        SphereMapping effect(m.demo);
        effect.prepareTables();
        benchmark::DoNotOptimize(effect.sphereMap[100]);
    }
}

void BM_ZoomDistortFrame(benchmark::State& state) {
    Machine m;
    ZoomDistort effect(m.demo);
    effect.buildTables();
    effect.loadPicture();
    // Rewinding these two fields is enough to start over; the tables and picture stay loaded.
    frames(state, m, effect, [&] {
        effect.frameCount = 0;
        effect.revealLimit = 0;
    });
}

void BM_ZoomDistortSetUp(benchmark::State& state) {
    Machine m;
    for (auto _ : state) {
        ZoomDistort effect(m.demo);
        effect.buildTables();
        // The picture load is part of the measured time.
        effect.loadPicture();
        benchmark::DoNotOptimize(effect.zoomPicture[100]);
    }
}

void BM_ColouredLightsFrame(benchmark::State& state) {
    Machine m;
    ColouredLights effect(m.demo);
    effect.setUp();
    // Later runs begin at frame count 40 with both spreads at 8, without another setUp().
    frames(state, m, effect, [&] {
        effect.frameCount = 40;
        effect.spreadX = effect.spreadY = 8.0f;
    });
}

void BM_ColouredLightsSetUp(benchmark::State& state) {
    Machine m;
    for (auto _ : state) {
        ColouredLights effect(m.demo);
        effect.setUp();
        benchmark::DoNotOptimize(effect.spotTable[100]);
    }
}

void BM_CircleBlobsFrame(benchmark::State& state) {
    Machine m;
    CircleBlobs effect(m.demo);
    effect.setUp();
    // Here the restart is the whole setUp(), which stays out of the figure because frames() pauses
    // the timer around it.
    frames(state, m, effect, [&] { effect.setUp(); });
}

void BM_CircleBlobsSetUp(benchmark::State& state) {
    Machine m;
    for (auto _ : state) {
        CircleBlobs effect(m.demo);
        effect.setUp();
        benchmark::DoNotOptimize(effect.blobField[100]);
    }
}

void BM_PlasmaInBlobsFrame(benchmark::State& state) {
    Machine m;
    PlasmaInBlobs effect(m.demo);
    effect.setUp();
    frames(state, m, effect, [&] { effect.setUp(); });
}

void BM_PlasmaInBlobsSetUp(benchmark::State& state) {
    Machine m;
    for (auto _ : state) {
        PlasmaInBlobs effect(m.demo);
        effect.setUp();
        benchmark::DoNotOptimize(effect.blobSpot[100]);
    }
}

BENCHMARK(BM_SphereMappingFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZoomDistortFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColouredLightsFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CircleBlobsFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlasmaInBlobsFrame)->Unit(benchmark::kMicrosecond);
// Set-ups are reported in milliseconds and frames in microseconds: a set-up shown as 2 equals a
// frame shown as 2000.
BENCHMARK(BM_SphereMappingSetUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomDistortSetUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColouredLightsSetUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CircleBlobsSetUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlasmaInBlobsSetUp)->Unit(benchmark::kMillisecond);

}  // namespace
