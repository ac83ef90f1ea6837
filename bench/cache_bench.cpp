// How fast a pixel effect's frame could be if only memory bounded it: its working set
// (every table its pixel loops read, whole, and the 64000 bytes it writes) passed
// once through the cache, read sixteen bytes at a time and written with plain stores.
// Each benchmark is named after the effect's frame benchmark in effects_bench.cpp,
// with `Limit` for `Frame`, so that bench/figures can put the two side by side.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "effects/circle_blobs.h"
#include "effects/coloured_lights.h"
#include "effects/plasma_in_blobs.h"
#include "effects/sphere_mapping.h"
#include "effects/zoom_distort.h"
#include "state/scratch_tables.h"

namespace {

using namespace retrace;

constexpr std::size_t kScreenBytes = 320 * 200;

template <typename Table>
constexpr std::size_t bytesOf() {
    return static_cast<std::size_t>(Table::last - Table::first + 1) * sizeof(int16_t);
}

// The plasma waves both the sphere and the zoom read.
constexpr std::size_t kWaveBytes =
    bytesOf<decltype(WaveTables{}.waveA)>() + bytesOf<decltype(WaveTables{}.waveB)>();

// The tables each frame reads, in bytes.
constexpr std::size_t kSphereReads =
    sizeof(SphereMap) + 128 * 128 + kWaveBytes + 320 * 200;  // the inner wave's runs, one a row
constexpr std::size_t kZoomReads =
    kPictureSide * kPictureSide +                                            // the picture
    ZoomTable::kRowLength * (ZoomTable::kJMax - ZoomTable::kJMin + 1) * 2 +  // by row
    ZoomTable::kRowLength * 104 * 2 +                                        // by column
    bytesOf<WaveC>() + bytesOf<WaveD>() + kWaveBytes;
constexpr std::size_t kLightsReads = 100 * 960;                    // the unfolded levels
constexpr std::size_t kBlobsReads = 100 * (422 + 103 + 1) * 2;     // the unfolded field
constexpr std::size_t kPlasmaReads = 100 * 640 * 2 + 3 * 634 * 2;  // spots and ripples

void stream(benchmark::State& state, std::size_t reads) {
    std::vector<uint64_t> table((reads + 7) / 8, 0x0101010101010101u);
    std::vector<uint8_t> screen(kScreenBytes);
    for (auto _ : state) {
        // Two sums so that the loads need not wait on one another.
        uint64_t a = 0, b = 0;
        const std::size_t n = table.size();
        std::size_t i = 0;
        for (; i + 1 < n; i += 2) {
            a += table[i];
            b += table[i + 1];
        }
        if (i < n) a += table[i];
        benchmark::DoNotOptimize(a + b);
        std::memset(screen.data(), static_cast<int>((a + b) & 0xff), screen.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (reads + kScreenBytes)));
    state.SetLabel(std::to_string((reads + kScreenBytes + 512) / 1024) + " KB");
}

void BM_SphereMappingLimit(benchmark::State& state) {
    stream(state, kSphereReads);
}
void BM_ZoomDistortLimit(benchmark::State& state) {
    stream(state, kZoomReads);
}
void BM_ColouredLightsLimit(benchmark::State& state) {
    stream(state, kLightsReads);
}
void BM_CircleBlobsLimit(benchmark::State& state) {
    stream(state, kBlobsReads);
}
void BM_PlasmaInBlobsLimit(benchmark::State& state) {
    stream(state, kPlasmaReads);
}

}  // namespace

BENCHMARK(BM_SphereMappingLimit);
BENCHMARK(BM_ZoomDistortLimit);
BENCHMARK(BM_ColouredLightsLimit);
BENCHMARK(BM_CircleBlobsLimit);
BENCHMARK(BM_PlasmaInBlobsLimit);
