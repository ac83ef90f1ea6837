#include "effects/zoom_distort.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "display/dos.h"
#include "display/draw.h"
#include "display/files.h"
#include "display/pacing.h"
#include "display/palette.h"
#include "display/real.h"
#include "state/demo_state.h"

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
        const float divisor = toSingle(2 + static_cast<long double>(j) / 64);
        for (int i = kIMin; i <= kIMax; ++i) {
            cells_[n++] = toInt16(static_cast<long double>(i) / divisor);
        }
    }
}

void ZoomTable::check(int i, int j) {
    if (i < kIMin || i > kIMax || j < kJMin || j > kJMax) {
        std::fprintf(stderr, "zoomTable(%d, %d) outside its range\n", i, j);
        std::abort();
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

void drawGrowingFrame(Services& sv, int right, int bottom) {
    outlineBox(sv, 14, 6, right, bottom, 27);
    outlineBox(sv, 13, 5, right + 1, bottom + 1, 31);
    outlineBox(sv, 12, 4, right + 2, bottom + 2, 27);
}

ZoomDistort::ZoomDistort(Demo& d) : demo(d) {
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
    Services& sv = demo.sv;
    openFile(sv, "qbinside.spr", kPictureFile);
    sv.pc.out(port::dacWriteIndex, 128);
    for (int n = 0; n < 384; ++n) sv.pc.out(port::dacData, readByte(sv, kPictureFile));
    for (int n = 0; n < kPictureBytes; ++n) zoomPicture[n] = readByte(sv, kPictureFile);
    closeFile(sv, kPictureFile);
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
    panX = toInt16(48 * std::sin(static_cast<long double>(phaseC) / 35));
    panY = toInt16(64 * std::sin(static_cast<long double>(phaseD) / 45));
    drawPixels();
    return true;
}

void ZoomDistort::drawPixels() {
    const auto& waveA = demo.waves().waveA;
    const auto& waveB = demo.waves().waveB;
    const ZoomTable& zoom = *zoomTable;
    uint8_t* vram = demo.sv.pc.videoMemory();
    const int16_t* picture = zoomPicture.data();
    const int limit = revealLimit;

    // The plasma behind the windows, less its per-row term, and the column bend's
    // first wave: the same for every row of this frame.
    int16_t plasmaColumn[kWidth];
    int16_t bendColumn[kWidth];
    for (int x = 16; x <= 303; ++x) {
        plasmaColumn[x] = static_cast<int16_t>(waveA[phaseA + x] + waveB[x]);
        bendColumn[x] = waveC[x + phaseC];
    }
    const int16_t* bendDiagonal = &waveD[0];  // waveD[y - x], x = 16..303: -295..175

    for (int y = 8; y <= 191; ++y) {
        const int bendD = waveD[phaseD + y];
        const int rowBend = bendD + waveC[bendD + waveC[y]];
        // Start of the picture row for each column bend (-48..48) in this screen row,
        // and the picture column for each screen column.
        int16_t rowStart[ZoomTable::kJMax - ZoomTable::kJMin + 1];
        for (int j = ZoomTable::kJMin; j <= ZoomTable::kJMax; ++j) {
            rowStart[j - ZoomTable::kJMin] = wrapRow[zoom(y - 100, j) + panY];
        }
        const int16_t* columnZoom = zoom.row(rowBend);
        // The zoom rises with the column, so the run's two ends bound every wrapColumn
        // index of the row (checked here in test builds); the bends stay within +-48.
        (void)wrapColumn[columnZoom[16 - 160] + panX];
        (void)wrapColumn[columnZoom[303 - 160] + panX];
        const int16_t* column = &wrapColumn[0];
        const int rowPlasma = waveA[y];
        uint8_t* row = vram + y * kWidth;
        for (int x = 16; x <= 303; ++x) {
            const int colBend = bendColumn[x] + bendDiagonal[y - x];
            const int index =
                rowStart[colBend - ZoomTable::kJMin] + column[columnZoom[x - 160] + panX];
            int colour = 0;
            if (index <= limit) {
                colour = picture[index];
                if (colour == kPictureWindow) colour = foldTable[plasmaColumn[x] + rowPlasma];
            }
            row[x] = static_cast<uint8_t>(colour);
        }
    }
}

void runZoomDistort(Demo& demo) {
    Services& sv = demo.sv;
    while (!readKey(sv).empty()) {
    }
    clearScreen(sv);
    ZoomDistort effect(demo);
    effect.buildTables();
    effect.loadPicture();
    setGradient(sv, 0, 31, 0, 0, 0, 0, 31, 63);
    setGradient(sv, 32, 63, 0, 31, 63, 31, 0, 63);
    setGradient(sv, 64, 95, 31, 0, 63, 63, 0, 0);
    setGradient(sv, 96, 127, 0, 63, 0, 0, 0, 0);

    for (int x = 15; x <= 305; ++x) {
        drawGrowingFrame(sv, x, 7);
        if (frameEndAndCheckSkip(sv)) return;
    }
    for (int y = 7; y <= 193; ++y) {
        if (y >= 8) line(sv, 15, y - 1, 304, y - 1, 0);
        drawGrowingFrame(sv, 305, y);
        if (frameEndAndCheckSkip(sv)) return;
    }
    while (effect.frame()) {
        if (frameEndAndCheckSkip(sv)) return;
    }
}

}  // namespace retrace
