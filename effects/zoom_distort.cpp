#include "effects/zoom_distort.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "runtime/dos.h"
#include "runtime/draw.h"
#include "runtime/files.h"
#include "runtime/pacing.h"
#include "runtime/palette.h"
#include "runtime/real.h"
#include "state/demo_state.h"
#include "support/fatal.h"
#include "support/frame_pass.h"
#include "support/lanes.h"

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__) && defined(__linux__)
#define RETRACE_ZOOM_AVX2 1
#include <immintrin.h>
#else
#define RETRACE_ZOOM_AVX2 0
#endif

namespace retrace {

namespace {
constexpr int kWidth = 320;
constexpr int kPictureFile = 1;
constexpr int kPictureBytes = kPictureSide * kPictureSide;
}  // namespace

ZoomTable::ZoomTable() : cells_(static_cast<std::size_t>(kRowLength * (kJMax - kJMin + 1))) {
    std::size_t n = 0;
    for (int j = kJMin; j <= kJMax; ++j) {
        // The divisor is a multiple of 1/64 between 1.25 and 2.75: exact in single precision.
        const float divisor = toSingle(2 + Real(j) / 64);
        for (int i = kIMin; i <= kIMax; ++i) {
            cells_[n++] = toInt16(Real(i) / divisor);
        }
    }
    byColumn_.resize(static_cast<std::size_t>(kRowLength * kColumnLength));
    for (int i = kIMin; i <= kIMax; ++i) {
        for (int j = kJMin; j <= kJMax; ++j)
            byColumn_[static_cast<std::size_t>((i - kIMin) * kColumnLength + (j - kJMin))] =
                (*this)(i, j);
    }
}

void ZoomTable::check(int i, int j) {
    if (i < kIMin || i > kIMax || j < kJMin || j > kJMax) {
        subscriptOutOfRange("zoomTable(" + std::to_string(i) + ", " + std::to_string(j) +
                            ") outside its range");
    }
}

void buildWrapTables(WrapTable& wrapColumn, WrapTable& wrapRow) {
    // Period 99: column 0 is reached only from zero and below, column 99 only from above.
    for (long a = WrapTable::first; a <= WrapTable::last; ++a) {
        const long w = a < 0 ? a - 99 * ((a - 98) / 99) : a - 99 * ((a - 1) / 99);
        wrapColumn[a] = static_cast<int16_t>(w);
        wrapRow[a] = static_cast<int16_t>(100 * w);
    }
}

lanes::I16 wrapColumnLanes(lanes::I16 a) {
    using namespace lanes;
    // w = a - 99 floor(b / 99) with b = a - 1 for a >= 1 and b = a otherwise; b lies in
    // -180..179, so the quotient is one of -2..1 and three comparisons give it (a true
    // comparison is -1 in its lane).
    const I16 b = a + (a >= 1);
    const I16 quotient = -(b >= 99) + (b < 0) + (b < -99);
    return a - quotient * 99;
}

void drawGrowingFrame(DisplayServices& services, int right, int bottom) {
    outlineBox(services, 14, 6, right, bottom, 27);
    outlineBox(services, 13, 5, right + 1, bottom + 1, 31);
    outlineBox(services, 12, 4, right + 2, bottom + 2, 27);
}

ZoomDistort::ZoomDistort(Demo& d)
    : demo(d),
      late_(
          d.services.pc, [this] { drawPixels(); }, phaseA, phaseC, phaseD, revealLimit, panX,
          panY) {
    buildFoldTable(foldTable);
    buildWrapTables(wrapColumn, wrapRow);
}

void ZoomDistort::buildTables() {
    fillPlasmaWaves(demo.waves());
    for (long i = WaveC::first; i <= WaveC::last; ++i) waveC[i] = sineEntry(24, i, 35);
    for (long i = WaveD::first; i <= WaveD::last; ++i) waveD[i] = sineEntry(24, i, 45);
    zoomTable = std::make_unique<ZoomTable>();
}

void ZoomDistort::loadPicture() {
    DisplayServices& services = demo.services;
    openFile(services, "qbinside.spr", kPictureFile);
    services.pc.out(port::dacWriteIndex, 128);
    for (int n = 0; n < 384; ++n) services.pc.out(port::dacData, readByte(services, kPictureFile));
    for (int n = 0; n < kPictureBytes; ++n) zoomPicture[n] = readByte(services, kPictureFile);
    closeFile(services, kPictureFile);
}

bool ZoomDistort::frame() {
    ++frameCount;
    if (frameCount > 1400 && revealLimit > -100) {
        revealLimit = static_cast<int16_t>(revealLimit - 100);
    } else if (frameCount <= 1000 && revealLimit < 10000) {
        revealLimit = static_cast<int16_t>(revealLimit + 100);
    }
    if (revealLimit == -100) return false;
    if (++phaseC == 220) phaseC = 0;
    if (++phaseD == 283) phaseD = 0;
    if (++phaseA == 101) phaseA = 0;
    panX = toInt16(48 * sin(Real(phaseC) / 35));
    panY = toInt16(64 * sin(Real(phaseD) / 45));
    late_.frame();
    return true;
}

namespace {

// A look-up a pixel.
void pictureIndicesEach(const int16_t* rowOfBend, const int16_t* bend, const int16_t* column,
                        int16_t* index) {
    for (int i = 0; i < kZoomColumns; ++i)
        index[i] = static_cast<int16_t>(kPictureSide * rowOfBend[bend[i]] + column[i]);
}

#if RETRACE_ZOOM_AVX2
// The table's 97 rows (0..99) as bytes in seven shuffles of sixteen: each holds its
// sixteen entries XORed with the last one's, and a lane whose bend lies below that
// sixteen has its index made negative, which the shuffle turns into 0, so the XOR of
// all seven is the lane's own entry.
__attribute__((target("avx2"))) void pictureIndicesAvx2(const int16_t* rowOfBend,
                                                        const int16_t* bend, const int16_t* column,
                                                        int16_t* index) {
    constexpr int kShuffles = 7;
    alignas(16) uint8_t bytes[kShuffles * 16] = {};
    for (int j = 0; j < 97; ++j) bytes[j] = static_cast<uint8_t>(rowOfBend[j]);
    __m256i table[kShuffles];
    for (int t = kShuffles - 1; t >= 0; --t) {
        __m128i entries = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 16 * t));
        if (t > 0) {
            entries = _mm_xor_si128(
                entries, _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 16 * (t - 1))));
        }
        table[t] = _mm256_broadcastsi128_si256(entries);
    }
    const __m256i rowLength = _mm256_set1_epi16(kPictureSide);
    for (int i = 0; i < kZoomColumns; i += 32) {
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bend + i));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bend + i + 16));
        const __m256i b = _mm256_permute4x64_epi64(_mm256_packus_epi16(b0, b1), 0xD8);
        __m256i row = _mm256_shuffle_epi8(table[0], b);
        for (int t = 1; t < kShuffles; ++t) {
            const __m256i shifted =
                _mm256_subs_epi8(b, _mm256_set1_epi8(static_cast<char>(16 * t)));
            row = _mm256_xor_si256(row, _mm256_shuffle_epi8(table[t], shifted));
        }
        const __m256i row0 = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(row));
        const __m256i row1 = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(row, 1));
        const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(column + i));
        const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(column + i + 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(index + i),
                            _mm256_add_epi16(_mm256_mullo_epi16(row0, rowLength), c0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(index + i + 16),
                            _mm256_add_epi16(_mm256_mullo_epi16(row1, rowLength), c1));
    }
}
#endif

#if RETRACE_ZOOM_AVX2
// With AVX-512's byte permutes the whole table is one look-up, from two registers of
// 64 entries: 32 pixels a step.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void pictureIndicesVbmi(
    const int16_t* rowOfBend, const int16_t* bend, const int16_t* column, int16_t* index) {
    alignas(64) uint8_t bytes[128] = {};
    for (int j = 0; j < 97; ++j) bytes[j] = static_cast<uint8_t>(rowOfBend[j]);
    const __m512i low = _mm512_load_si512(bytes), high = _mm512_load_si512(bytes + 64);
    const __m512i rowLength = _mm512_set1_epi16(kPictureSide);
    for (int i = 0; i < kZoomColumns; i += 32) {
        // (The low halves through memory, as far as the compiler goes: the intrinsics
        // for them leave the high half undefined, which the compiler warns of.)
        const __m256i b = _mm512_maskz_cvtepi16_epi8(~0u, _mm512_loadu_si512(bend + i));
        const __m512i row = _mm512_permutex2var_epi8(low, _mm512_castsi256_si512(b), high);
        __m256i rowBytes;
        std::memcpy(&rowBytes, &row, sizeof rowBytes);
        const __m512i wide = _mm512_cvtepu8_epi16(rowBytes);
        _mm512_storeu_si512(index + i, _mm512_add_epi16(_mm512_mullo_epi16(wide, rowLength),
                                                        _mm512_loadu_si512(column + i)));
    }
}
#endif

}  // namespace

std::vector<IndexPath> indexPathsHere() {
    std::vector<IndexPath> paths{IndexPath::Each};
#if RETRACE_ZOOM_AVX2
    if (__builtin_cpu_supports("avx2")) paths.push_back(IndexPath::Avx2);
    if (__builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw"))
        paths.push_back(IndexPath::Avx512);
#endif
    return paths;
}

void pictureIndices(IndexPath path, const int16_t* rowOfBend, const int16_t* bend,
                    const int16_t* column, int16_t* index) {
    switch (path) {
#if RETRACE_ZOOM_AVX2
        case IndexPath::Avx512:
            return pictureIndicesVbmi(rowOfBend, bend, column, index);
        case IndexPath::Avx2:
            return pictureIndicesAvx2(rowOfBend, bend, column, index);
#endif
        default:
            return pictureIndicesEach(rowOfBend, bend, column, index);
    }
}

namespace {

// The columns drawn: 16..303, 18 steps of 16.
constexpr int kFirst = 16, kLast = 303, kDrawn = kLast - kFirst + 1;
static_assert(kDrawn == kZoomColumns);
constexpr int kDiagonalFirst = 8 - kLast, kDiagonalLast = 191 - kFirst;
constexpr int kBends = ZoomTable::kJMax - ZoomTable::kJMin + 1;

// What is the same for every row of a frame, indexed by x - 16: the plasma behind the
// windows less its per-row term (in bytes: only its low eight bits count, as foldTable
// folds it), the column bend's first wave plus the offset that makes a bend an index
// of a row's starts (0..96), and waveD[y - x] walked backwards so that a row reads it
// forwards (y - x lies in -295..175).
struct FrameColumns {
    alignas(16) uint8_t plasmaBytes[kDrawn];
    alignas(16) int16_t bendColumn[kDrawn];
    alignas(16) int16_t diagonal[kDiagonalLast - kDiagonalFirst + 1];  // waveD[-n - first]
};

void columnsOfFrame(const ZoomDistort& z, FrameColumns& out) {
    using namespace lanes;
    alignas(16) int16_t plasmaColumn[kDrawn];
    const int16_t* waveAColumn = z.demo.waves().waveA.run(z.phaseA + kFirst, kDrawn);
    const int16_t* waveBColumn = z.demo.waves().waveB.run(kFirst, kDrawn);
    const int16_t* waveCColumn = z.waveC.run(z.phaseC + kFirst, kDrawn);
    for (int i = 0; i < kDrawn; ++i) {
        plasmaColumn[i] = static_cast<int16_t>(waveAColumn[i] + waveBColumn[i]);
        out.bendColumn[i] = static_cast<int16_t>(waveCColumn[i] - ZoomTable::kJMin);
    }
    const int16_t* waveDRun = z.waveD.run(kDiagonalFirst, kDiagonalLast - kDiagonalFirst + 1);
    for (int n = 0; n <= kDiagonalLast - kDiagonalFirst; ++n)
        out.diagonal[n] = waveDRun[kDiagonalLast - kDiagonalFirst - n];
    for (int i = 0; i < kDrawn; i += kU8)
        store(out.plasmaBytes + i, narrow(load(plasmaColumn + i), load(plasmaColumn + i + kI16)));
}

// The rows by their row bend (-48..48): the picture column of each screen column
// depends on the row only through it, so the rows of one bend share it, worked out
// once a frame. Each row is drawn on its own, so the order of the rows is free.
struct RowOrder {
    std::array<int16_t, 184> rows;      // rows 8..191, those of one bend together
    std::array<int8_t, 184> bendOfRow;  // by y - 8
};

void rowsByBend(const ZoomDistort& z, RowOrder& out) {
    std::array<int16_t, kBends + 1> bendStart{};
    for (int y = 8; y <= 191; ++y) {
        const int bendD = z.waveD[z.phaseD + y];
        out.bendOfRow[y - 8] = static_cast<int8_t>(bendD + z.waveC[bendD + z.waveC[y]]);
        ++bendStart[out.bendOfRow[y - 8] - ZoomTable::kJMin + 1];
    }
    for (int b = 0; b < kBends; ++b)
        bendStart[b + 1] = static_cast<int16_t>(bendStart[b + 1] + bendStart[b]);
    std::array<int16_t, kBends> next;
    std::copy(bendStart.begin(), bendStart.end() - 1, next.begin());
    for (int y = 8; y <= 191; ++y)
        out.rows[next[out.bendOfRow[y - 8] - ZoomTable::kJMin]++] = static_cast<int16_t>(y);
}

// The picture column of each screen column for one row bend. The zoom of -160..160
// lies within +-128 and the pan within +-48, so every wrap is of -180..180, where
// wrapColumnLanes is the table.
void pictureColumns(const ZoomDistort& z, int rowBend, int16_t* column) {
    using namespace lanes;
    const I16 panColumns = splat(static_cast<int16_t>(z.panX));
    const int16_t* columnZoom = z.zoomTable->row(rowBend) + kFirst - 160;
    for (int i = 0; i < kDrawn; i += kI16)
        store(column + i, wrapColumnLanes(load(columnZoom + i) + panColumns));
}

// One screen row: each pixel's picture colour through its row start and column, and
// the plasma where that colour is a window (colour 129).
void drawRow(const ZoomDistort& z, const FrameColumns& frame, int y, const int16_t* column,
             uint8_t* vram) {
    using namespace lanes;
    // The picture row of each column bend (-48..48) in this screen row (the pan within
    // +-64 for rows), 0..99.
    alignas(16) int16_t rowOfBend[104];
    const int16_t* rowZoom = z.zoomTable->column(y - 100) + ZoomTable::kJMin;
    const I16 panRows = splat(static_cast<int16_t>(z.panY));
    for (int j = 0; j < 104; j += kI16)
        store(rowOfBend + j, wrapColumnLanes(load(rowZoom + j) + panRows));

    // Each pixel's column bend (waveC + waveD, within +-48), as an index of rowOfBend.
    alignas(16) int16_t bend[kDrawn];
    const int16_t* diagonalRow = frame.diagonal + kDiagonalLast - y + kFirst;
    for (int i = 0; i < kDrawn; i += kI16)
        store(bend + i, load(frame.bendColumn + i) + load(diagonalRow + i));

    // Each pixel's picture index, 0..9999: its picture row's start and its column.
    alignas(16) int16_t index[kDrawn];
    static const IndexPath fastest = indexPathsHere().back();
    pictureIndices(fastest, rowOfBend, bend, column, index);

    // The picture's colour there, 0 beyond the rows revealed so far.
    const uint8_t* picture = z.zoomPicture.data();
    const int limit = z.revealLimit;
    alignas(16) uint8_t colour[kDrawn];
    if (limit >= kPictureSide * kPictureSide - 1) {
#pragma GCC unroll 8
        for (int i = 0; i < kDrawn; ++i) colour[i] = picture[static_cast<uint16_t>(index[i])];
    } else {
#pragma GCC unroll 4
        for (int i = 0; i < kDrawn; ++i) {
            const int at = index[i];
            colour[i] = static_cast<uint8_t>(picture[at] & -static_cast<int>(at <= limit));
        }
    }

    // The plasma where the colour is a window.
    const U8 window = splatU8(kPictureWindow);
    const U8 rowPlasma = splatU8(static_cast<uint8_t>(z.demo.waves().waveA[y]));
    uint8_t* row = vram + y * kWidth + kFirst;
    for (int i = 0; i < kDrawn; i += kU8) {
        const U8 pixel = load(colour + i);
        const U8 shows = reinterpret_cast<U8>(pixel == window);
        const U8 plasma = (load(frame.plasmaBytes + i) + rowPlasma) >> 1;
        store(row + i, (plasma & shows) | (pixel & ~shows));
    }
}

}  // namespace

RETRACE_FRAME_PASS void ZoomDistort::drawPixels() {
    FrameColumns frame;
    columnsOfFrame(*this, frame);
    RowOrder order;
    rowsByBend(*this, order);
    uint8_t* vram = demo.services.pc.videoMemory();
    alignas(16) int16_t column[kDrawn];
    int columnBend = ZoomTable::kJMax + 1;  // none yet
    for (const int y : order.rows) {
        const int rowBend = order.bendOfRow[y - 8];
        if (rowBend != columnBend) {
            pictureColumns(*this, rowBend, column);
            columnBend = rowBend;
        }
        drawRow(*this, frame, y, column, vram);
    }
}

void runZoomDistort(Demo& demo) {
    DisplayServices& services = demo.services;
    while (!readKey(services).empty()) {
    }
    clearScreen(services);
    ZoomDistort effect(demo);
    effect.buildTables();
    effect.loadPicture();
    setGradient(services, 0, 31, 0, 0, 0, 0, 31, 63);
    setGradient(services, 32, 63, 0, 31, 63, 31, 0, 63);
    setGradient(services, 64, 95, 31, 0, 63, 63, 0, 0);
    setGradient(services, 96, 127, 0, 63, 0, 0, 0, 0);

    for (int x = 15; x <= 305; ++x) {
        drawGrowingFrame(services, x, 7);
        if (frameEndAndCheckSkip(services)) return;
    }
    for (int y = 7; y <= 193; ++y) {
        if (y >= 8) line(services, 15, y - 1, 304, y - 1, 0);
        drawGrowingFrame(services, 305, y);
        if (frameEndAndCheckSkip(services)) return;
    }
    while (effect.frame()) {
        if (frameEndAndCheckSkip(services)) return;
    }
}

}  // namespace retrace
