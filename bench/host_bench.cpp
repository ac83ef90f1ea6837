// The host's per-frame work: scaling a scanned-out picture for the window, the
// video and the contact sheet.
#include <benchmark/benchmark.h>

#include "host/capture/video_sink.h"
#include "host/capture/yuv_writer.h"
#include "host/scaler.h"
#include "host/sinks.h"

namespace retrace::host {
namespace {

// Noise, each row on two lines as the 320x200x256 mode scans it, the second flagged
// as repeating the first as the scanout flags it (`flagged`), or not.
Picture testPicture(bool flagged = true) {
    const ScanTiming& t = scanTiming(VideoMode::Vga320x200x256);
    Picture p;
    p.width = t.pictureWidth();
    p.height = t.pictureHeight();
    p.dotsPerPixel = 2;
    p.borderLeft = t.sideBorderPixels();
    p.borderTop = t.topBorderLines;
    p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
    uint32_t seed = 12345;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            seed = seed * 1103515245u + 12345u;
            p.pixels[static_cast<std::size_t>(y) * p.width + x] =
                y % 2 ? p.pixels[static_cast<std::size_t>(y - 1) * p.width + x]
                      : packRgb6(seed >> 10 & 63, seed >> 16 & 63, seed >> 22 & 63);
        }
    }
    if (flagged) {
        p.repeatsLineAbove.resize(static_cast<std::size_t>(p.height));
        for (int y = 0; y < p.height; ++y) p.repeatsLineAbove[static_cast<std::size_t>(y)] = y % 2;
    }
    return p;
}

void scaleTo(benchmark::State& state, ScaleFilter filter, bool flagged = true) {
    const Picture p = testPicture(flagged);
    Scaler scaler(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), filter);
    std::vector<uint32_t> out;
    for (auto _ : state) {
        scaler.scale(p, shownRegion(p, false), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

void BM_SharpBilinear(benchmark::State& state) {
    scaleTo(state, ScaleFilter::SharpBilinear);
}
// A picture that does not say which lines repeat: the scaler compares them.
void BM_SharpBilinearUnflagged(benchmark::State& state) {
    scaleTo(state, ScaleFilter::SharpBilinear, false);
}
void BM_Nearest(benchmark::State& state) {
    scaleTo(state, ScaleFilter::Nearest);
}

// The window's redraw of a picture of which only `range(0)` lines (pairs of scans of
// one row, spread down the picture) changed: 0 is a frame with nothing new.
void BM_SharpBilinearChangedLines(benchmark::State& state) {
    const Picture p = testPicture();
    Scaler scaler(960, 720, ScaleFilter::SharpBilinear);
    std::vector<uint32_t> out;
    scaler.scale(p, shownRegion(p, false), out);
    std::vector<uint8_t> changed(static_cast<std::size_t>(p.height), 0);
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) changed[static_cast<std::size_t>(i * p.height / count)] = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            scaler.scaleChanged(p, shownRegion(p, false), out.data(), 960, changed));
    }
}
BENCHMARK(BM_SharpBilinearChangedLines)->Arg(0)->Arg(40);

// A video frame as it goes to ffmpeg or into a .y4m file: 4:2:0 at 1280x960.
// A frame's checksum of its picture, as --checksums writes it at every moment.
void BM_PictureHash(benchmark::State& state) {
    const Picture p = testPicture();
    for (auto _ : state) benchmark::DoNotOptimize(pictureHash(p));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(p.pixels.size() * sizeof(Rgb6)));
}
BENCHMARK(BM_PictureHash);

void BM_VideoFrameToYuv(benchmark::State& state) {
    const Picture p = testPicture();
    Scaler scaler(kVideoWidth, kVideoHeight, ScaleFilter::SharpBilinear);
    std::vector<uint32_t> pixels;
    scaler.scale(p, shownRegion(p, false), pixels);
    YuvWriter writer;
    std::FILE* sink = std::fopen("/dev/null", "wb");
    writer.open(sink, kVideoWidth, kVideoHeight, frameRateOf(VideoMode::Vga320x200x256));
    for (auto _ : state) benchmark::DoNotOptimize(writer.writeFrame(pixels.data()));
    writer.close();
}
BENCHMARK(BM_VideoFrameToYuv);

// The default window, the video, a 1080p fullscreen's 4:3 area.
BENCHMARK(BM_SharpBilinear)->Args({960, 720})->Args({1280, 960})->Args({1440, 1080});
BENCHMARK(BM_SharpBilinearUnflagged)->Args({960, 720});
BENCHMARK(BM_Nearest)->Args({960, 720})->Args({1280, 960});

}  // namespace
}  // namespace retrace::host

namespace retrace::host {
namespace {
// The window's redraw into memory the cache does not hold, as a window's surface that
// the display server reads between frames: sixteen targets in turn, each drawn whole,
// rows stored through the cache (0) or past it (1).
void BM_SharpBilinearColdTarget(benchmark::State& state) {
    const Picture p = testPicture();
    Scaler scaler(960, 720, ScaleFilter::SharpBilinear);
    scaler.streamOutput = state.range(0) != 0;
    std::vector<std::vector<uint32_t>> targets(16);
    for (auto& t : targets) t.assign(960u * 720u + 8, 1);
    std::size_t i = 0;
    for (auto _ : state) {
        auto& t = targets[i++ % targets.size()];
        uint32_t* aligned =
            t.data() + ((32 - (reinterpret_cast<uintptr_t>(t.data()) & 31)) & 31) / 4;
        scaler.scale(p, shownRegion(p, false), aligned, 960);
        benchmark::DoNotOptimize(aligned);
    }
}
BENCHMARK(BM_SharpBilinearColdTarget)->Arg(0)->Arg(1)->Arg(0)->Arg(1);
}  // namespace
}  // namespace retrace::host
