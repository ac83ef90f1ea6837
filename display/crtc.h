#pragma once
// The CRT controller and the beam it drives: the controller's registers (ports
// 3D4h/3D5h; the row offset is the one the demo changes), the input status port
// (3DAh) computed from where the beam is, and the scanout, which composes every line
// of the picture from video memory and the DAC as they stand when the beam draws it.
// crtc.cpp reads top to bottom as the beam runs: line timing, the status bits, the
// frame boundary, and the composition of a line in each mode.
#include <array>
#include <cstdint>
#include <vector>

#include "display/bios_modes.h"
#include "display/dac.h"
#include "display/picture.h"
#include "display/scan_timing.h"

namespace retrace {

class HostLink;
class Pc;

// The adapter's memory: 512 KiB.
constexpr std::size_t kVideoMemoryBytes = 512 * 1024;

namespace status {
constexpr uint8_t displayDisabled = 0x01;  // bit 0: not drawing visible pixels
constexpr uint8_t verticalRetrace = 0x08;  // bit 3
}  // namespace status

class CrtController {
  public:
    // The scanout reads `videoMemory` and `dac`; at each frame's end it hands the
    // picture, and `pc`, to `host`.
    CrtController(const std::vector<uint8_t>& videoMemory, const Dac& dac, HostLink& host, Pc& pc)
        : vram_(videoMemory), dac_(dac), host_(host), pc_(pc) {}

    // Ports 3D4h (index) and 3D5h (the indexed register).
    uint8_t index() const { return index_; }
    void setIndex(uint8_t index) { index_ = index; }
    uint8_t data() const { return registers_[index_]; }
    void setData(uint8_t value) { registers_[index_] = value; }
    uint8_t reg(uint8_t index) const { return registers_[index]; }

    // Port 3DAh at virtual time `nowNs` (the beam caught up with it first).
    uint8_t status(uint64_t nowNs) const {
        uint8_t v = 0;
        if (beamLine_ >= timing_->visibleLines || nowNs - lineStartNs_ >= visibleEndNs_) {
            v |= status::displayDisabled;
        }
        if (static_cast<uint16_t>(beamLine_ - timing_->retraceStartLine) < timing_->retraceLines) {
            v |= status::verticalRetrace;
        }
        return v;
    }

    // The mode set: the standard registers, the attribute palette, and the beam at
    // the top of a new picture (the one in progress is dropped).
    void setMode(VideoMode mode, const bios::AttributePalette& attributes, uint64_t nowNs);
    VideoMode mode() const { return mode_; }
    const ScanTiming& timing() const { return *timing_; }

    // The beam to virtual time `nowNs`: every line it passes is drawn, with the state
    // as it stood before the access that moved the clock.
    void catchUp(uint64_t nowNs) {
        if (nowNs >= nextLineStartNs_) passLines(nowNs);
    }

    // The line of the frame the beam is on (0 = the first visible line).
    uint16_t beamLine() const { return beamLine_; }
    uint64_t framesCompleted() const { return framesCompleted_; }

  private:
    void passLines(uint64_t nowNs);
    uint64_t lineStartTime(uint64_t serial) const;
    void enterLine();
    void startPicture();
    void composeLine(int pictureRow, int visibleLine);
    void composeVisible(Rgb6* out, int visibleLine);
    bool sameRowAsLastLine(int visibleLine);

    const std::vector<uint8_t>& vram_;
    const Dac& dac_;
    HostLink& host_;
    Pc& pc_;

    std::array<uint8_t, 256> registers_{};
    uint8_t index_ = 0;
    bios::AttributePalette attributes_{};

    VideoMode mode_ = VideoMode::Text80x25;
    const ScanTiming* timing_ = nullptr;
    // The mode's timing started at epochNs_; lineSerial_ counts the lines since.
    uint64_t epochNs_ = 0;
    uint64_t lineNsNumerator_ = 1;
    uint64_t lineNsDenominator_ = 1;
    uint64_t lineSerial_ = 0;
    uint64_t lineStartNs_ = 0;
    uint64_t nextLineStartNs_ = 0;
    uint64_t visibleEndNs_ = 0;  // offset within a line at which display enable ends
    uint16_t beamLine_ = 0;
    uint64_t framesCompleted_ = 0;

    bool composing_ = false;
    bool pictureChanged_ = false;  // a line differs from the picture handed over last
    Picture picture_;
    std::vector<Rgb6> line_;  // the line being composed, before it goes into the picture
    // What the last line of the 320x200x256 mode showed: the second scan of a row
    // shows it again when the row's bytes, the row offset and the DAC are the same.
    struct ScannedRow {
        int pictureRow = -1;
        unsigned start = 0;
        uint64_t dacChanges = 0;
        std::array<uint8_t, 320> bytes{};
    } lastRow_;
    // What each line of the picture was last composed from in the 320x200x256 mode: the
    // row's start in video memory, the DAC's change count and (in lineBytes_, 320 a
    // line) the row's bytes. A line whose sources are all as they were shows what the
    // picture holds already, and is not composed again.
    struct LineSource {
        bool valid = false;
        unsigned start = 0;
        uint64_t dacChanges = 0;
    };
    std::vector<LineSource> lineSources_;
    std::vector<uint8_t> lineBytes_;
};

}  // namespace retrace
