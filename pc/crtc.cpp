// The beam.
//
// The beam runs by virtual time from the moment of the last mode set: line n (counted
// from that moment) starts n * dotsPerLine / dotClock after it, counted exactly in
// integers (whole nanoseconds and a remainder) so that no rounding error builds up
// over a long run. A picture starts at the first line of the top border and ends
// when the vertical retrace begins; its lines are composed by the scanout
// (scanout.cpp) only when the host asked for them.
#include "pc/crtc.h"

#include <algorithm>
#include <numeric>

#include "pc/frame_record.h"

namespace retrace {

void CrtController::setMode(VideoMode mode, const bios::AttributePalette& attributes,
                            uint64_t nowNs) {
    mode_ = mode;
    timing_ = &scanTiming(mode);
    registers_.fill(0);
    registers_[bios::kRowOffsetRegister] = bios::kStandardRowOffset;
    scanout_.setAttributes(attributes);

    const uint64_t numerator = static_cast<uint64_t>(timing_->dotsPerLine) * 1'000'000'000ull;
    const uint64_t g = std::gcd(numerator, static_cast<uint64_t>(timing_->dotClockHz));
    lineNsDenominator_ = timing_->dotClockHz / g;
    lineNsWhole_ = numerator / g / lineNsDenominator_;
    lineNsFraction_ = numerator / g % lineNsDenominator_;
    visibleEndNs_ =
        static_cast<uint64_t>(timing_->visibleDots) * 1'000'000'000ull / timing_->dotClockHz;
    beamLine_ = static_cast<uint16_t>(timing_->firstTopBorderLine());
    lineStartNs_ = nowNs;
    nextLineStartNs_ = nowNs + lineNsWhole_;
    nextLineRemainder_ = lineNsFraction_;
    enterLine();
}

CrtController::State CrtController::state() const {
    return {registers_,
            index_,
            scanout_.attributes(),
            mode_,
            timing_,
            lineNsWhole_,
            lineNsFraction_,
            lineNsDenominator_,
            nextLineRemainder_,
            lineStartNs_,
            nextLineStartNs_,
            visibleEndNs_,
            beamLine_,
            framesCompleted_};
}

void CrtController::restore(const State& s) {
    registers_ = s.registers;
    index_ = s.index;
    scanout_.forget(s.attributes);
    mode_ = s.mode;
    timing_ = s.timing;
    lineNsWhole_ = s.lineNsWhole;
    lineNsFraction_ = s.lineNsFraction;
    lineNsDenominator_ = s.lineNsDenominator;
    nextLineRemainder_ = s.nextLineRemainder;
    lineStartNs_ = s.lineStartNs;
    nextLineStartNs_ = s.nextLineStartNs;
    visibleEndNs_ = s.visibleEndNs;
    beamLine_ = s.beamLine;
    framesCompleted_ = s.framesCompleted;
    composing_ = false;
}

void CrtController::passLines(uint64_t nowNs) {
    scanout_.memoryMayHaveChanged();  // the demo has run since the last line
    while (nowNs >= nextLineStartNs_) {
        // (Worth the arithmetic only with more than one line start due.)
        if (!composing_ && !lineObserver_ && nowNs - nextLineStartNs_ > lineNsWhole_)
            skipQuietLines(nowNs);
        lineStartNs_ = nextLineStartNs_;
        // Without a branch: whether the remainder carries follows no pattern the
        // processor would guess.
        nextLineRemainder_ += lineNsFraction_;
        const bool carry = nextLineRemainder_ >= lineNsDenominator_;
        nextLineRemainder_ -= carry ? lineNsDenominator_ : 0;
        nextLineStartNs_ += lineNsWhole_ + carry;
        beamLine_ =
            static_cast<uint16_t>(beamLine_ + 1 == timing_->linesPerFrame ? 0 : beamLine_ + 1);
        if (lineObserver_) [[unlikely]] {
            lineObserver_->lineStarts(lineStartNs_, beamLine_, framesCompleted_);
            scanout_.memoryMayHaveChanged();
        }
        enterLine();
    }
}

// The lines before the next one on which something happens (a picture begins or the
// frame ends), while no picture is composed and nobody watches the lines: their
// starts up to nowNs are passed at once, all but the last, which the caller passes.
// The same starts and remainders as line by line.
void CrtController::skipQuietLines(uint64_t nowNs) {
    const ScanTiming& t = *timing_;
    const int frame = t.linesPerFrame;
    const auto linesTo = [&](int line) { return (line - beamLine_ + frame - 1) % frame + 1; };
    const uint64_t quiet = static_cast<uint64_t>(std::min(linesTo(t.firstTopBorderLine()),
                                                          linesTo(t.retraceStartLine))) -
                           1;
    // Every start up to nowNs lies at most whole + 1 ns after the one before.
    const uint64_t due = (nowNs - nextLineStartNs_) / (lineNsWhole_ + 1) + 1;
    const uint64_t passable = std::min(quiet, due);
    if (passable < 2) return;
    const uint64_t skip = passable - 1;
    const uint64_t remainder = nextLineRemainder_ + skip * lineNsFraction_;
    nextLineStartNs_ += skip * lineNsWhole_ + remainder / lineNsDenominator_;
    nextLineRemainder_ = remainder % lineNsDenominator_;
    beamLine_ = static_cast<uint16_t>((beamLine_ + skip) % static_cast<uint64_t>(frame));
}

// The beam reaches the start of beamLine_: a new picture begins at the top border,
// the frame ends where the vertical retrace starts, and every other line of the
// picture is composed if the host wants this one.
void CrtController::enterLine() {
    const ScanTiming& t = *timing_;
    const int line = beamLine_;
    if (line == t.firstTopBorderLine()) {
        composing_ = frames_.wantsPicture(framesCompleted_ + 1);
        if (composing_) scanout_.startPicture(mode_, t, framesCompleted_ + 1);
    }
    if (line == t.retraceStartLine) {
        ++framesCompleted_;
        frames_.frameEnded(framesCompleted_, composing_ ? &scanout_.finishPicture() : nullptr);
        scanout_.memoryMayHaveChanged();  // the host has run
        composing_ = false;
        return;
    }
    if (!composing_) return;
    const unsigned rowOffset = registers_[bios::kRowOffsetRegister];
    if (line < t.visibleLines + t.bottomBorderLines) {
        scanout_.composeLine(t.topBorderLines + line, line < t.visibleLines ? line : -1, rowOffset);
    } else if (line >= t.firstTopBorderLine()) {
        scanout_.composeLine(line - t.firstTopBorderLine(), -1, rowOffset);
    }
}

}  // namespace retrace
