#pragma once
// The zoom-distort: a 100x100 picture, tiled, panned and zoomed about two times with
// the zoom bent by sine waves, inside a triple frame; plasma shows through the
// picture's windows (colour 129).
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/wave_tables.h"
#include "runtime/late_drawing.h"
#include "support/lanes.h"
#include "support/offset_table.h"

namespace retrace {

struct Demo;
class DisplayServices;

void runZoomDistort(Demo& demo);

constexpr int kPictureSide = 100;
constexpr int kPictureWindow = 129;  // picture colour through which the plasma shows

using WaveC = OffsetTable<int16_t, -48, 539>;
using WaveD = OffsetTable<int16_t, -319, 602>;
using WrapTable = OffsetTable<int16_t, -180, 180>;

// zoomTable(i, j) = round(i / (2 + j / 64)) for i = -160..160, j = -48..48.
class ZoomTable {
  public:
    static constexpr int kIMin = -160, kIMax = 160, kJMin = -48, kJMax = 48;
    static constexpr int kRowLength = kIMax - kIMin + 1;
    ZoomTable();
    int16_t operator()(int i, int j) const {
#if defined(RETRACE_BOUNDS_CHECKS)
        check(i, j);
#endif
        return cells_[static_cast<std::size_t>((j - kJMin) * kRowLength + (i - kIMin))];
    }
    // The row of one divisor, indexed by i (-160..160).
    const int16_t* row(int j) const {
#if defined(RETRACE_BOUNDS_CHECKS)
        check(0, j);
#endif
        return cells_.data() + (j - kJMin) * kRowLength - kIMin;
    }
    // Every divisor's entry for one i, indexed by j (-48..48): the same cells, stored
    // the other way round so that a screen row reads them in one run.
    const int16_t* column(int i) const {
#if defined(RETRACE_BOUNDS_CHECKS)
        check(i, 0);
#endif
        return byColumn_.data() + (i - kIMin) * kColumnLength - kJMin;
    }

  private:
    static constexpr int kColumnLength = 104;  // the 97 divisors, padded to whole lanes
    static void check(int i, int j);
    std::vector<int16_t> cells_;
    std::vector<int16_t> byColumn_;
};

void buildWrapTables(WrapTable& wrapColumn, WrapTable& wrapRow);

// wrapColumn[a] for a = -180..180 computed in eight lanes at once (the loop's form of
// the table; a test holds the two equal over the whole range).
lanes::I16 wrapColumnLanes(lanes::I16 a);

// The picture index of each of a row's kZoomColumns pixels (screen columns 16..303):
// index[i] = 100 rowOfBend[bend[i]] + column[i], for rowOfBend's 97 picture rows
// (0..99) by bend (0..96) and the picture columns (0..99). One path a look-up a pixel;
// on x86-64 with AVX2 or AVX-512's byte permutes, 32 pixels a step from the table held
// in registers. The frame takes the last (the fastest) of those this processor has.
constexpr int kZoomColumns = 288;
enum class IndexPath { Each, Avx2, Avx512 };
std::vector<IndexPath> indexPathsHere();
void pictureIndices(IndexPath path, const int16_t* rowOfBend, const int16_t* bend,
                    const int16_t* column, int16_t* index);

class ZoomDistort {
  public:
    explicit ZoomDistort(Demo& demo);

    // The wave tables and the zoom; foldTable and the wraps never change.
    void buildTables();
    // Reads "qbinside.spr": its palette to DAC entries 128..255, then the picture.
    void loadPicture();
    // One frame of the main loop; false when the picture is withdrawn (nothing drawn).
    bool frame();
    void drawPixels();

    Demo& demo;
    WaveC waveC;
    WaveD waveD;
    FoldTable foldTable;
    WrapTable wrapColumn, wrapRow;
    std::unique_ptr<ZoomTable> zoomTable;  // lives only while the effect runs
    std::vector<uint8_t> zoomPicture = std::vector<uint8_t>(kPictureSide * kPictureSide, 0);

    int16_t frameCount = 0, phaseA = 0, phaseC = 0, phaseD = 0;
    int16_t revealLimit = 0;
    int16_t panX = 0, panY = 0;

  private:
    // The frame's pixels, drawn late while nobody looks; declared last, so that a
    // drawing left is done while what it reads is still there.
    LateDrawing<int16_t, int16_t, int16_t, int16_t, int16_t, int16_t> late_;
};

// The three outline boxes of one step of the frame's growth.
void drawGrowingFrame(DisplayServices& services, int right, int bottom);

}  // namespace retrace
