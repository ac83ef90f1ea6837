// Host cost of the opening's work between waits: a text layer pair of the intro, the
// title's whole drawing pass (its 890 frames of retrace waiting included), the wavy
// caption, and the any-key screen with its closing circles.
#include <benchmark/benchmark.h>

#include "pc/host_link.h"
#include "pc/pc.h"
#include "runtime/services.h"
#include "screens/any_key_screen.h"
#include "screens/line_art_title.h"
#include "screens/wavy_caption.h"
#include "state/demo_state.h"
#include "text/glyph_font.h"
#include "text/intro_text.h"

namespace {

using namespace retrace;

// Types a key once the screen has run `keyFrame` frames.
class OpeningHost : public HostLink {
  public:
    uint64_t keyFrame = 0;
    bool wantsPicture(uint64_t) override { return false; }
    void frameEnded(uint64_t frame, const Picture*, Pc& pc) override {
        if (keyFrame && frame == keyFrame) pc.typeKey(0x3920);
    }
};

struct Machine {
    OpeningHost host;
    Pc pc{host, 43200.0};
    DisplayServices services{pc, RETRACE_SOURCE_DIR "/data", ""};
    Demo demo{services};
    Machine() { pc.setMode(VideoMode::Vga320x200x256); }
};

void BM_IntroTextLayerPair(benchmark::State& state) {
    Machine m;
    loadGlyphFont(m.demo);
    fillIntroPages(m.demo);
    int16_t page = 0;
    for (auto _ : state) {
        drawTextLayer(m.demo, page, static_cast<int16_t>((page + 1) & 3));
        page = static_cast<int16_t>((page + 1) & 3);
        benchmark::DoNotOptimize(m.pc.videoMemory()[32160]);
    }
    state.SetItemsProcessed(state.iterations() * 61440);
}
BENCHMARK(BM_IntroTextLayerPair);

void BM_LineArtTitleDrawingPass(benchmark::State& state) {
    for (auto _ : state) {
        Machine m;
        drawLineArtTitle(m.demo, 15);
        benchmark::DoNotOptimize(m.pc.videoMemory()[32160]);
    }
}
BENCHMARK(BM_LineArtTitleDrawingPass)->Unit(benchmark::kMillisecond);

void BM_WavyCaption(benchmark::State& state) {
    Machine m;
    for (auto _ : state) {
        drawWavyCaption(m.demo);
        benchmark::DoNotOptimize(m.pc.videoMemory()[32160]);
    }
}
BENCHMARK(BM_WavyCaption)->Unit(benchmark::kMicrosecond);

// Ten seconds of the screen's virtual time before the key, then the closing circles.
void BM_AnyKeyScreenWithClosing(benchmark::State& state) {
    for (auto _ : state) {
        Machine m;
        m.host.keyFrame = 600;
        runAnyKeyScreen(m.demo);
        benchmark::DoNotOptimize(m.pc.videoMemory()[32160]);
    }
}
BENCHMARK(BM_AnyKeyScreenWithClosing)->Unit(benchmark::kMillisecond);

}  // namespace
