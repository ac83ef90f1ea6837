// One frame of the 3D show with 4096 points: the turn, placement and projection of
// every point and its erase and plot in dot mode, on the emulated PC (its machine-time
// charges included, the retrace wait left out as the unpaced stretches leave it).
// Target: under 0.15 ms of one core.
#include <benchmark/benchmark.h>

#include <memory>

#include "object3d/object_show.h"
#include "object3d/procedural.h"
#include "object3d/renderer.h"
#include "object3d/transform.h"
#include "pc/host_link.h"
#include "pc/pc.h"
#include "runtime/services.h"
#include "state/demo_state.h"
#include "state/show_state.h"

namespace retrace {
namespace {

void BM_ShowFrame(benchmark::State& state) {
    UnwatchedHost host;
    Pc pc(host, 0.0);
    pc.setMode(VideoMode::Vga320x200x256);
    DisplayServices services(pc, RETRACE_SOURCE_DIR "/data", "");
    Demo demo(services);
    prepareObjectShow(demo);
    ObjectShowState& s = *demo.show;
    startMotion(s);
    // The sphere field, all 16 spheres, turning in the middle of the screen.
    s.objectId = 2;
    buildObject(services, s, 2);
    s.pointCount = 4096;
    s.posZ = 700;
    s.spinX = 0.01f;
    s.spinY = 0.02f;
    s.bytesConsumed = 2;  // unpaced
    for (auto _ : state) {
        moveObject(s);
        rotatePoints(s);
        translatePoints(s);
        projectPoints(s);
        drawPoints(services, s);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_ShowFrame)->Unit(benchmark::kMicrosecond);

// The wave is remade every frame before the same passes.
void BM_ShowWaveFrame(benchmark::State& state) {
    UnwatchedHost host;
    Pc pc(host, 0.0);
    pc.setMode(VideoMode::Vga320x200x256);
    DisplayServices services(pc, RETRACE_SOURCE_DIR "/data", "");
    Demo demo(services);
    prepareObjectShow(demo);
    ObjectShowState& s = *demo.show;
    startMotion(s);
    s.objectId = 4;
    s.pointCount = 4032;
    s.angleX = -0.5f;
    s.bytesConsumed = 2;
    int16_t phase = 0;
    for (auto _ : state) {
        buildWave(s, phase);
        phase = static_cast<int16_t>(phase == 313 ? 0 : phase + 1);
        rotatePoints(s);
        translatePoints(s);
        projectPoints(s);
        drawPoints(services, s);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ShowWaveFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace retrace
