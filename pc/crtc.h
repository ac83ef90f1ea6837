#pragma once
// The CRT controller and the beam it drives: the controller's registers (ports
// 3D4h/3D5h; the row offset is the one the demo changes), the input status port
// (3DAh) computed from where the beam is, and the scanout, which composes every line
// of the picture from video memory and the DAC as they stand when the beam draws it.
// crtc.cpp reads top to bottom as the beam runs: line timing, the status bits, the
// frame boundary, and the composition of a line in each mode.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/bios_modes.h"
#include "pc/dac.h"
#include "pc/picture.h"
#include "pc/scan_timing.h"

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
    // What a line of the picture shows is decided by its source: the bytes of video
    // memory it reads (none for a line of border), the DAC, and in the text mode the
    // glyph line; the attribute palette too, which only a mode set changes (and then
    // every source is forgotten). Lines of equal sources and bytes show the same pixels.
    struct LineSource {
        bool known = false;    // false: not composed yet, or its bytes wrap around
        unsigned start = 0;    // its bytes' offset in video memory
        unsigned pattern = 0;  // the glyph line in the text mode; kBorder for a border line
        uint64_t dacChanges = 0;
        bool operator==(const LineSource&) const = default;
    };
    static constexpr unsigned kBorder = 0x100;

    void passLines(uint64_t nowNs);
    void enterLine();
    void startPicture();
    LineSource sourceOf(int visibleLine) const;
    bool showsSameAs(int pictureRow, const LineSource& source, const uint8_t* bytes) const;
    void composeLine(int pictureRow, int visibleLine);
    bool composeInto(Rgb6* row, int visibleLine, const LineSource& source, const uint8_t* wasBytes);
    void composeVisible(Rgb6* out, int visibleLine);

    const std::vector<uint8_t>& vram_;
    const Dac& dac_;
    HostLink& host_;
    Pc& pc_;

    std::array<uint8_t, 256> registers_{};
    uint8_t index_ = 0;
    bios::AttributePalette attributes_{};

    VideoMode mode_ = VideoMode::Text80x25;
    const ScanTiming* timing_ = nullptr;
    // Line n since the mode set starts n * dotsPerLine / dotClock after it. A line lasts
    // lineNsWhole_ + lineNsFraction_ / lineNsDenominator_ ns: the next line's start is
    // kept in whole ns and the remainder of the fraction, added to line by line.
    uint64_t lineNsWhole_ = 0;
    uint64_t lineNsFraction_ = 0;
    uint64_t lineNsDenominator_ = 1;
    uint64_t nextLineRemainder_ = 0;
    uint64_t lineStartNs_ = 0;
    uint64_t nextLineStartNs_ = 0;
    uint64_t visibleEndNs_ = 0;  // offset within a line at which display enable ends
    uint16_t beamLine_ = 0;
    uint64_t framesCompleted_ = 0;

    bool composing_ = false;
    bool pictureChanged_ = false;  // a line differs from the picture handed over last
    Picture picture_;
    std::vector<Rgb6> line_;  // a line being composed, before it goes into the picture
    // The source each line of the picture was last composed from, and (sourceBytes_ a
    // line, in lineBytes_) the bytes it read then. A line whose source and bytes are as
    // they were shows what the picture holds already, and is not composed again.
    std::vector<LineSource> lineSources_;
    std::vector<uint8_t> lineBytes_;
    std::size_t sourceBytes_ = 0;
};

}  // namespace retrace
