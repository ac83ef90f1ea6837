/*
 * Books elapsed virtual time and port accesses to the scan line the beam is on, building one
 * frame's record while the last finished one stays readable. An access begins by setting its kind;
 * lineStarts then charges time up to each line boundary it crosses, and ends charges the remainder
 * and counts the access. Drawing is found by comparing video memory with a shadow copy when the
 * beam leaves a line.
 */
#include "pc/frame_record.h"

#include <algorithm>
#include <cstring>

namespace retrace {

LineKind kindOf(const LineRecord& line) {
    if (line.dacWrites) return LineKind::DacWrites;
    if (line.otherWrites) return LineKind::OtherWrites;
    // Reads of other ports count here too, so a line can be Drawing with drew false.
    if (line.drew || line.ownTimeNs || line.otherReads) return LineKind::Drawing;
    if (line.statusReads || line.waitNs) return LineKind::Waiting;
    return LineKind::Idle;
}

const char* kindName(LineKind kind) {
    switch (kind) {
        case LineKind::DacWrites:
            return "DAC writes";
        case LineKind::OtherWrites:
            return "other port writes";
        case LineKind::Drawing:
            return "drawing";
        case LineKind::Waiting:
            return "waiting";
        case LineKind::Idle:
            return "idle";
    }
    return "";
}

namespace {

uint64_t periodNsOf(const ScanTiming& t) {
    const uint64_t dots = static_cast<uint64_t>(t.linesPerFrame) * t.dotsPerLine;
    // Adding half the divisor rounds to nearest: 800 dots by 525 lines at 25,175,000 Hz gives
    // 16,683,217 ns.
    return (dots * 1'000'000'000ull + t.dotClockHz / 2) / t.dotClockHz;
}

}  // namespace

// The bytes each mode shows the beam: the 320x200x256 framebuffer, the text page, the
// 640x480 one-byte-a-pixel picture, the CGA picture's two banks.
std::size_t FrameRecorder::watchedBytes(VideoMode mode) {
    switch (mode) {
        case VideoMode::Vga320x200x256:
            return 64000;
        case VideoMode::Text80x25:
            return 4000;
        case VideoMode::Vga640x480x16:
            return 640 * 480;
        case VideoMode::Cga320x200x4:
            return 0x4000;
    }
    return 0;
}

FrameRecorder::FrameRecorder(const uint8_t* videoMemory, const ScanTiming& timing, VideoMode mode,
                             uint16_t line, uint64_t nowNs)
    : vram_(videoMemory), timing_(&timing), mode_(mode) {
    restart(videoMemory, timing, mode, line, nowNs);
}

void FrameRecorder::restart(const uint8_t* videoMemory, const ScanTiming& timing, VideoMode mode,
                            uint16_t line, uint64_t nowNs) {
    vram_ = videoMemory;
    timing_ = &timing;
    mode_ = mode;
    line_ = line;
    chargedToNs_ = nowNs;
    access_ = Access::OwnTime;
    mayHaveDrawn_ = false;
    // The next poll then counts as an edge, whatever lastStatus_ still holds.
    polled_ = false;
    shadow_.assign(vram_, vram_ + watchedBytes(mode_));
    beginFrame(nowNs, false);
}

// After a swap current_ holds an older frame, so its contents are reset here; frameNumber and
// endNs are left, since lineStarts sets both before the record is handed over.
void FrameRecorder::beginFrame(uint64_t nowNs, bool whole) {
    current_.whole = whole;
    current_.modeSet = false;
    current_.mode = mode_;
    current_.linesPerFrame = timing_->linesPerFrame;
    current_.retraceStartLine = timing_->retraceStartLine;
    current_.periodNs = periodNsOf(*timing_);
    current_.startNs = nowNs;
    current_.waitNs = current_.workNs = 0;
    current_.lines.assign(timing_->linesPerFrame, LineRecord{});
    current_.dacWritten.fill(false);
    current_.dacWrites.clear();
    current_.statusEdges.clear();
}

// Every nanosecond from the last charge to `untilNs` goes to the line the beam is on,
// as a wait or as work.
void FrameRecorder::charge(uint64_t untilNs) {
    if (untilNs <= chargedToNs_) return;
    const auto ns = static_cast<uint32_t>(untilNs - chargedToNs_);
    LineRecord& l = current_.lines[line_ % current_.lines.size()];
    if (access_ == Access::StatusRead) {
        l.waitNs += ns;
        current_.waitNs += ns;
    } else {
        l.workNs += ns;
        current_.workNs += ns;
        if (access_ == Access::OwnTime) l.ownTimeNs += ns;
    }
    chargedToNs_ = untilNs;
}

// What the program drew since the last look belongs to the line the beam is leaving:
// nothing ran since the access that brought the beam there.
void FrameRecorder::checkDrawing() {
    if (!mayHaveDrawn_) return;
    mayHaveDrawn_ = false;
    if (std::memcmp(shadow_.data(), vram_, shadow_.size()) == 0) return;
    // Bringing the copy up to date keeps this change from marking later lines as well.
    std::memcpy(shadow_.data(), vram_, shadow_.size());
    current_.lines[line_ % current_.lines.size()].drew = true;
}

// Time and drawing are settled before line_ moves, so both fall on the line being left.
void FrameRecorder::lineStarts(uint64_t lineStartNs, uint16_t line, uint64_t framesCompleted) {
    charge(lineStartNs);
    checkDrawing();
    line_ = line;
    if (line == timing_->retraceStartLine) {
        current_.frameNumber = framesCompleted + 1;
        current_.endNs = lineStartNs;
        // The swap reuses the older record's vectors instead of copying the finished one.
        std::swap(last_, current_);
        beginFrame(lineStartNs, true);
    }
}

// The access is counted on the line where it ends, even when its time is split: one of 1000 ns
// begun 300 ns before a boundary leaves 300 ns on the old line, 700 ns on the new, and the count
// on the new.
void FrameRecorder::ends(uint64_t nowNs, uint8_t statusValue, Poll poll) {
    charge(nowNs);
    LineRecord& l = current_.lines[line_ % current_.lines.size()];
    switch (access_) {
        case Access::StatusRead: {
            ++l.statusReads;
            const uint8_t bits = statusValue & 0x09;
            const bool edge = !polled_ || bits != lastStatus_;
            if (edge) {
                current_.statusEdges.push_back(
                    {static_cast<uint32_t>(nowNs - current_.startNs), line_, bits});
            }
            // The flag is only set here, never cleared, so drawing possible after an earlier
            // access is still looked for when the line ends.
            if (poll == Poll::WaitEnds || (poll == Poll::OnItsOwn && edge)) mayHaveDrawn_ = true;
            polled_ = true;
            lastStatus_ = bits;
            return;
        }
        case Access::Read:
            ++l.otherReads;
            break;
        case Access::DacWrite:
            ++l.dacWrites;
            break;
        case Access::Write:
            ++l.otherWrites;
            break;
        case Access::OwnTime:
            break;
    }
    mayHaveDrawn_ = true;
}

void FrameRecorder::steadyPolls(uint64_t nowNs, uint32_t reads) {
    charge(nowNs);
    LineRecord& l = current_.lines[line_ % current_.lines.size()];
    // The count stops at 65535 rather than wrapping: 65530 and 10 more reads give 65535.
    l.statusReads = static_cast<uint16_t>(std::min<uint32_t>(0xFFFF, l.statusReads + reads));
}

// Must follow the ends of the same access: chargedToNs_ is then the moment that write finished,
// which becomes the entry's time.
void FrameRecorder::dacEntryChanged(uint8_t entry, Rgb6 colour) {
    LineRecord& l = current_.lines[line_ % current_.lines.size()];
    ++l.dacEntries;
    l.lastDacEntry = entry;
    l.lastDacColour = colour;
    current_.dacWritten[entry] = true;
    current_.dacWrites.push_back(
        {static_cast<uint32_t>(chargedToNs_ - current_.startNs), line_, entry, colour});
}

void FrameRecorder::modeSet(const ScanTiming& timing, VideoMode mode, uint16_t line,
                            uint64_t nowNs) {
    charge(nowNs);
    mayHaveDrawn_ = true;  // the mode set cleared video memory
    // Must come before line_ and shadow_ change, since it compares the old mode's bytes and marks
    // the old line.
    checkDrawing();
    timing_ = &timing;
    mode_ = mode;
    line_ = line;
    shadow_.assign(vram_, vram_ + watchedBytes(mode_));
    // The frame goes on in the new mode's lines; what was recorded of it stays where it
    // fits.
    current_.lines.resize(timing.linesPerFrame);
    current_.linesPerFrame = timing.linesPerFrame;
    current_.retraceStartLine = timing.retraceStartLine;
    current_.periodNs = periodNsOf(timing);
    current_.mode = mode;
    current_.modeSet = true;
    polled_ = false;
}

}  // namespace retrace
