// Host cost of the emulated PC itself: a frame in which the demo only waits for the
// retrace (some 14 000 port reads), with and without a sink that wants the picture,
// on a still screen and on one whose every pixel changes each frame.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/host_link.h"
#include "pc/pc.h"
#include "runtime/pacing.h"
#include "runtime/palette.h"
#include "runtime/services.h"

namespace {

enum class Screen { Still, EveryPixelChanges, PaletteChanges };

// A host that, like a window scaling each picture up, runs through more memory a frame
// than the processor's caches hold.
class CacheFlushingHost : public retrace::UnwatchedHost {
  public:
    void frameEnded(uint64_t, const retrace::Picture*, retrace::Pc&) override {
        for (std::size_t i = 0; i < memory_.size(); i += 64) ++memory_[i];
    }

  private:
    std::vector<uint8_t> memory_ = std::vector<uint8_t>(16 << 20);
};

void idleFrame(benchmark::State& state, bool pictures,
               retrace::VideoMode mode = retrace::VideoMode::Vga320x200x256,
               Screen screen = Screen::Still, bool flushCaches = false) {
    CacheFlushingHost flushing;
    retrace::UnwatchedHost unwatched;
    retrace::UnwatchedHost& host = flushCaches ? flushing : unwatched;
    host.composePictures = pictures;
    retrace::Pc pc(host, 43200.0);
    retrace::DisplayServices services(pc, ".", "");
    pc.setMode(mode);
    uint8_t* vram = pc.videoMemory();
    // A picture with detail: every row and every pixel of a row different.
    for (unsigned i = 0; i < 64000; ++i) vram[i] = static_cast<uint8_t>(i * 7 + i / 320);
    uint8_t frame = 0;
    for (auto _ : state) {
        ++frame;
        if (screen == Screen::EveryPixelChanges) {
            for (unsigned i = 0; i < 64000; ++i) ++vram[i];
        } else if (screen == Screen::PaletteChanges) {
            retrace::setDacEntry(services, frame, frame & 63, 0, 0);
        }
        retrace::waitFrames(services, 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_IdleFrameHeadless(benchmark::State& state) {
    idleFrame(state, false);
}
void BM_IdleFrameComposed(benchmark::State& state) {
    idleFrame(state, true);
}
void BM_ChangingFrameComposed(benchmark::State& state) {
    idleFrame(state, true, retrace::VideoMode::Vga320x200x256, Screen::EveryPixelChanges);
}
void BM_PaletteFrameComposed(benchmark::State& state) {
    idleFrame(state, true, retrace::VideoMode::Vga320x200x256, Screen::PaletteChanges);
}
// The same two with the caches run through between frames: the picture's rows come
// back from memory.
void BM_ChangingFrameComposedColdCache(benchmark::State& state) {
    idleFrame(state, true, retrace::VideoMode::Vga320x200x256, Screen::EveryPixelChanges, true);
}
void BM_PaletteFrameComposedColdCache(benchmark::State& state) {
    idleFrame(state, true, retrace::VideoMode::Vga320x200x256, Screen::PaletteChanges, true);
}
void BM_IdleTextFrameComposed(benchmark::State& state) {
    idleFrame(state, true, retrace::VideoMode::Text80x25);
}

BENCHMARK(BM_IdleFrameHeadless)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrameComposed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangingFrameComposed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaletteFrameComposed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangingFrameComposedColdCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaletteFrameComposedColdCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleTextFrameComposed)->Unit(benchmark::kMicrosecond);

}  // namespace
