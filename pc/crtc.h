#pragma once
// The CRT controller and the beam it drives: the controller's registers (ports
// 3D4h/3D5h; the row offset is the one the demo changes), the input status port
// (3DAh) computed from where the beam is, and the beam's timing: which line it is on,
// where a picture starts and where a frame ends. The lines themselves are composed by
// the scanout (scanout.h), which the beam drives line by line.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/bios_modes.h"
#include "pc/dac.h"
#include "pc/picture.h"
#include "pc/scan_timing.h"
#include "pc/scanout.h"

namespace retrace {

class FrameRecorder;

namespace status {
constexpr uint8_t displayDisabled = 0x01;  // bit 0: not drawing visible pixels
constexpr uint8_t verticalRetrace = 0x08;  // bit 3
}  // namespace status

// Who hears of the beam's frames (the Pc, which hands them to its host).
class FrameListener {
  public:
    // Asked as the beam starts the picture of frame `frameNumber`: compose it or not.
    virtual bool wantsPicture(uint64_t frameNumber) = 0;
    // Frame `frameNumber` ended (its vertical retrace begins); `picture` is null when
    // it was not composed.
    virtual void frameEnded(uint64_t frameNumber, const Picture* picture) = 0;

  protected:
    ~FrameListener() = default;
};

class CrtController {
  public:
    // The scanout reads `videoMemory` and `dac`; each frame is reported to `frames`.
    CrtController(const std::vector<uint8_t>& videoMemory, const Dac& dac, FrameListener& frames)
        : scanout_(videoMemory, dac), frames_(frames) {}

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

    // The first virtual time after `nowNs` at which the status bits in `mask` may read
    // otherwise than they do at `nowNs` (the beam caught up with it): for display
    // enable its end within the line or the next line's start, for the vertical
    // retrace the start of the line where it begins or ends.
    uint64_t statusSteadyUntil(uint64_t nowNs, uint8_t mask) const {
        if (mask & status::displayDisabled) {
            if (beamLine_ < timing_->visibleLines && nowNs - lineStartNs_ < visibleEndNs_) {
                return std::min(lineStartNs_ + visibleEndNs_, nextLineStartNs_);
            }
            return nextLineStartNs_;
        }
        const ScanTiming& t = *timing_;
        const bool inRetrace =
            static_cast<uint16_t>(beamLine_ - t.retraceStartLine) < t.retraceLines;
        const unsigned edge = inRetrace ? (t.retraceStartLine + t.retraceLines) % t.linesPerFrame
                                        : t.retraceStartLine;
        const unsigned ahead = (edge + t.linesPerFrame - beamLine_) % t.linesPerFrame;
        return lineStartAhead(ahead == 0 ? t.linesPerFrame : ahead);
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
    // The time from `nowNs` that passes no line start (catchUp then does nothing).
    uint64_t nsBeforeNextLine(uint64_t nowNs) const {
        return nowNs < nextLineStartNs_ ? nextLineStartNs_ - nowNs - 1 : 0;
    }
    // Whether the picture in progress is being composed.
    bool composing() const { return composing_; }
    // Video memory was written outside the demo's run between two clock advances.
    void videoMemoryChanged() { scanout_.memoryMayHaveChanged(); }
    uint64_t framesCompleted() const { return framesCompleted_; }

    // The controller and the beam as a run leaves them at a moment, for a run to go on
    // from there later: the registers, the mode's timing and where the beam is.
    struct State {
        std::array<uint8_t, 256> registers{};
        uint8_t index = 0;
        bios::AttributePalette attributes{};
        VideoMode mode = VideoMode::Text80x25;
        const ScanTiming* timing = nullptr;
        uint64_t lineNsWhole = 0, lineNsFraction = 0, lineNsDenominator = 1;
        uint64_t nextLineRemainder = 0, lineStartNs = 0, nextLineStartNs = 0, visibleEndNs = 0;
        uint16_t beamLine = 0;
        uint64_t framesCompleted = 0;
    };
    State state() const;
    // The picture in progress is dropped, and the next one is composed whole: what the
    // picture held came from another moment.
    void restore(const State& state);

    // Told of every line the beam enters, before anything happens on it (the frame
    // record); null for none.
    void setLineObserver(FrameRecorder* observer) { lineObserver_ = observer; }

  private:
    void passLines(uint64_t nowNs);
    // The start of the line `lines` (>= 1) after the one the beam is on, as passLines
    // counts it: the next line's start and the whole and fractional parts after it.
    uint64_t lineStartAhead(uint64_t lines) const {
        const uint64_t more = lines - 1;
        return nextLineStartNs_ + more * lineNsWhole_ +
               (nextLineRemainder_ + more * lineNsFraction_) / lineNsDenominator_;
    }
    void enterLine();
    void skipQuietLines(uint64_t nowNs);

    Scanout scanout_;
    FrameListener& frames_;

    std::array<uint8_t, 256> registers_{};
    uint8_t index_ = 0;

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

    FrameRecorder* lineObserver_ = nullptr;

    bool composing_ = false;  // the host wants the picture in progress
};

}  // namespace retrace
