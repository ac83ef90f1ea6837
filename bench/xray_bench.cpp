// What the x-ray view costs the host a frame: the frame record kept by the PC (a frame
// with it off, the cost of today, against the same frame with it on), and the panel
// drawn from it, at scale 1 (beside a dot-for-dot picture) and 2 (beside the 4:3
// picture, as in the window and the video). The frames: one that only waits for the
// retrace, one whose every pixel changes, and one of the hidden part's bars (381
// waits for the blanking and four DAC writes a line).
#include <benchmark/benchmark.h>

#include <memory>

#include "host/image_io.h"
#include "host/xray_view.h"
#include "pc/host_link.h"
#include "pc/pc.h"
#include "rasterbars/hidden_part.h"
#include "runtime/pacing.h"
#include "runtime/services.h"
#include "state/demo_state.h"

namespace {

using namespace retrace;

enum class Frame { Idle, EveryPixelChanges, Bars };

struct Bench {
    Bench(Frame kind, bool record) : pc(host, 43200.0), services(pc, ".", ""), demo(services) {
        host.composePictures = true;  // as the window and the dumps want them
        part = std::make_unique<HiddenPart>(demo);
        buildBarProfile(part->bars.barProfile);
        if (kind == Frame::Bars) {
            printHiddenPage(services);
        } else {
            pc.setMode(VideoMode::Vga320x200x256);
            for (unsigned i = 0; i < 64000; ++i)
                pc.videoMemory()[i] = static_cast<uint8_t>(i * 7 + i / 320);
        }
        pc.recordFrames(record);
    }
    void frame(Frame kind) {
        ++count;
        switch (kind) {
            case Frame::Idle:
                waitFrames(services, 1);
                break;
            case Frame::EveryPixelChanges:
                for (unsigned i = 0; i < 64000; ++i) ++pc.videoMemory()[i];
                waitFrames(services, 1);
                break;
            case Frame::Bars:
                retraceWait(services);
                placeColourBars(part->bars, static_cast<int16_t>(count % 10000));
                paintColourBars(services, part->bars);
                break;
        }
    }
    UnwatchedHost host;
    Pc pc;
    DisplayServices services;
    Demo demo;
    std::unique_ptr<HiddenPart> part;
    int count = 0;
};

// state.range(0): the kind of frame; range(1): the record on.
void BM_FrameWithRecord(benchmark::State& state) {
    const auto kind = static_cast<Frame>(state.range(0));
    Bench b(kind, state.range(1) != 0);
    for (auto _ : state) b.frame(kind);
}
BENCHMARK(BM_FrameWithRecord)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"frame", "record"})
    ->Unit(benchmark::kMicrosecond);

// The panel of a recorded frame of the bars, and the picture with it beside, at the
// window's and the video's size.
void BM_XrayPanel(benchmark::State& state) {
    Bench b(Frame::Bars, true);
    for (int f = 0; f < 3; ++f) b.frame(Frame::Bars);
    const host::XrayFrame view{b.pc.lastFrameRecord(), &b.pc.dac(), 3, "runHiddenPart", 3, nullptr};
    const int scale = static_cast<int>(state.range(0));
    for (auto _ : state) {
        host::RgbImage panel = host::drawXrayPanel(view, scale);
        benchmark::DoNotOptimize(panel.rgb.data());
    }
}
BENCHMARK(BM_XrayPanel)->Arg(1)->Arg(2)->ArgName("scale")->Unit(benchmark::kMicrosecond);

void BM_XrayBesideFourByThree(benchmark::State& state) {
    Bench b(Frame::Bars, true);
    for (int f = 0; f < 3; ++f) b.frame(Frame::Bars);
    const host::XrayFrame view{b.pc.lastFrameRecord(), &b.pc.dac(), 3, "runHiddenPart", 3, nullptr};
    host::RgbImage picture;
    picture.width = host::kFourByThreeWidth;
    picture.height = host::kFourByThreeHeight;
    picture.rgb.assign(static_cast<std::size_t>(picture.width) * picture.height * 3, 40);
    for (auto _ : state) {
        host::RgbImage both = host::withXrayPanel(picture, view);
        benchmark::DoNotOptimize(both.rgb.data());
    }
}
BENCHMARK(BM_XrayBesideFourByThree)->Unit(benchmark::kMicrosecond);

}  // namespace
