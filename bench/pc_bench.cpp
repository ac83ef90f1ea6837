// Host cost of the emulated PC itself: a frame in which the demo only waits for the
// retrace (some 14 000 port reads), with and without a sink that wants the picture.
#include <benchmark/benchmark.h>

#include "display/host_link.h"
#include "display/pacing.h"
#include "display/pc.h"
#include "display/services.h"

namespace {

void idleFrame(benchmark::State& state, bool pictures) {
    retrace::UnwatchedHost host;
    host.composePictures = pictures;
    retrace::Pc pc(host, 43200.0);
    retrace::DisplayServices services(pc, ".", "");
    pc.setMode(retrace::VideoMode::Vga320x200x256);
    for (auto _ : state) retrace::waitFrames(services, 1);
    state.SetItemsProcessed(state.iterations());
}

void BM_IdleFrameHeadless(benchmark::State& state) {
    idleFrame(state, false);
}
void BM_IdleFrameComposed(benchmark::State& state) {
    idleFrame(state, true);
}

BENCHMARK(BM_IdleFrameHeadless)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrameComposed)->Unit(benchmark::kMicrosecond);

}  // namespace
