#pragma once
// The x-ray view: how the frame just shown was made, drawn beside it from the PC's
// frame record (pc/frame_record.h) and the running screen's own state. Platform-free:
// it draws into an RGB image, which the window, the page, the dumps, the video and the
// contact sheet show as they show a picture.
//
// The panel, `scale` image pixels a panel pixel (416 x 480 at scale 1):
//   the beam strip   a row for each scan line, in the beam's order from the start of
//                    the frame's retrace: a cell in the colour of the line's kind, a
//                    bar of the line's time (work in that colour, waits in grey) and
//                    the colour of the last DAC entry written on it
//   the screen       its name, the frame's number, its page in the guided tour
//   the budget       the frame's virtual time against its period: work, then waits
//   the palette      the 256 DAC entries as the frame ends, framed in white where
//                    written during it
//   the gauges       what the screen's tour page tabulates, live (where it has one)
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/image_io.h"
#include "pc/dac.h"
#include "pc/frame_record.h"

namespace retrace {
struct ScreenWatch;
}

namespace retrace::host {

// The screen's page in the guided tour; empty for none.
std::string_view tourPageOf(std::string_view routine);

struct XrayFrame {
    const FrameRecord* record = nullptr;  // null: nothing recorded yet
    const DacPalette* dac = nullptr;
    uint64_t frameNumber = 0;
    std::string_view screen;             // the routine running, empty between screens
    uint64_t frameOfScreen = 0;          // frames since its enter
    const ScreenWatch* watch = nullptr;  // the screen's state, null for none
};

// The panel of one frame, drawn as the frame ended at scale 1, for a host that shows
// it later or again (the window, at its size, and its screenshots): a panel at scale
// s is the one at scale 1 with each pixel s times s.
struct XrayShot {
    uint64_t frameNumber = 0;
    RgbImage panel;
};

namespace xray {
constexpr int kPanelWidth = 416;
constexpr int kPanelHeight = 480;
// Where the parts lie, in panel pixels.
constexpr int kStripX = 8, kStripY = 24, kStripHeight = 449;
constexpr int kKindCellWidth = 8, kTimeBarX = 18, kTimeBarWidth = 96, kDacCellX = 116,
              kDacCellWidth = 12;
constexpr int kSideX = 140;
constexpr int kBudgetY = 60, kBudgetWidth = 256, kBudgetHeight = 10;
constexpr int kSwatchesY = 112, kSwatch = 16;
constexpr int kGaugeY = 400;

// The colour of each kind of line in the strip, 0xRRGGBB.
uint32_t kindColour(LineKind kind);
// The strip's row for the n-th line in time order of a frame of `lines` lines.
int stripRowOf(int n, int lines);
}  // namespace xray

// The panel alone.
RgbImage drawXrayPanel(const XrayFrame& frame, int scale);

// The picture with the panel at its right, both top-aligned; the panel at the scale
// that fits the picture's height best (at least 1).
RgbImage withXrayPanel(const RgbImage& picture, const XrayFrame& frame);
RgbImage withXrayPanel(const RgbImage& picture, const XrayShot& shot);
RgbImage scaledUp(const RgbImage& image, int factor);
int xrayScaleFor(int pictureHeight);

}  // namespace retrace::host
