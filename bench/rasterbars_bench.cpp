// Host cost of one frame of each phase of the hidden part: hundreds of busy-waits on
// the horizontal blanking and four DAC writes a scan line, with the row rewritten in
// between. Headless (no picture wanted) and with the picture composed.
#include <benchmark/benchmark.h>

#include <memory>

#include "pc/host_link.h"
#include "pc/pc.h"
#include "rasterbars/hidden_part.h"
#include "runtime/pacing.h"
#include "runtime/services.h"
#include "state/demo_state.h"

namespace {

using namespace retrace;

struct Bench {
    explicit Bench(bool pictures) : pc(host, 43200.0), services(pc, ".", ""), demo(services) {
        host.composePictures = pictures;
        part = std::make_unique<HiddenPart>(demo);
        buildBarProfile(part->bars.barProfile);
        buildRasterTables(part->tables);
    }
    UnwatchedHost host;
    Pc pc;
    DisplayServices services;
    Demo demo;
    std::unique_ptr<HiddenPart> part;
};

void textFrame(benchmark::State& state) {
    Bench b(state.range(0) != 0);
    printHiddenPage(b.services);
    for (auto _ : state) {
        b.part->rasterFrame = static_cast<int16_t>(b.part->rasterFrame % 10000 + 1);
        retraceWait(b.services);
        placeColourBars(b.part->bars, b.part->rasterFrame);
        paintColourBars(b.services, b.part->bars);
    }
}

void stripeFrames(benchmark::State& state) {
    Bench b(state.range(0) != 0);
    setUpStripePhase(*b.part);
    for (auto _ : state) {
        b.part->rasterFrame = static_cast<int16_t>(b.part->rasterFrame % 10000);
        stripeFrame(*b.part);
    }
}

// At full height: 396 scan-line steps a frame.
template <void (*SetUp)(HiddenPart&), void (*Frame)(HiddenPart&)>
void fullHeightFrames(benchmark::State& state) {
    Bench b(state.range(0) != 0);
    b.pc.setMode(VideoMode::Vga320x200x256);
    SetUp(*b.part);
    for (int f = 0; f < 395; ++f) b.part->counters.advance();
    for (auto _ : state) {
        Frame(*b.part);
        b.part->counters.envelopeFrame = 600;  // stay on the plateau
        b.part->counters.advance();
    }
}

BENCHMARK(textFrame)->Arg(0)->Arg(1)->ArgName("composed")->Unit(benchmark::kMicrosecond);
BENCHMARK(stripeFrames)->Arg(0)->Arg(1)->ArgName("composed")->Unit(benchmark::kMicrosecond);
BENCHMARK(fullHeightFrames<setUpStripsPhase, stripsFrame>)
    ->Name("stripsFrame")
    ->Arg(0)
    ->Arg(1)
    ->ArgName("composed")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(fullHeightFrames<setUpSpritesPhase, spritesFrame>)
    ->Name("spritesFrame")
    ->Arg(0)
    ->Arg(1)
    ->ArgName("composed")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
