#pragma once
// The frame record: what the program did while the beam drew each scan line of a
// frame, for those who want to see how a frame is made (the x-ray view, the guided
// tour). The PC keeps one only while someone asks for it; otherwise it records
// nothing, and an access costs it one test of a null pointer.
//
// Everything the program does costs virtual time only at the ports and where the
// machine's own time is charged, so the record is exact: every nanosecond of a frame
// falls on one scan line, as a wait (a poll of the status port) or as work (any
// other access, and the machine's own time). A frame runs from the start of one
// vertical retrace to the start of the next, as frames are counted.
//
// Drawing costs no time: it happens between two accesses. Video memory is compared
// with a copy at the end of a line on which the program may have drawn, and a change
// marks that line. A poll of a busy-wait that does not end the wait is the wait going
// round, which draws nothing (a poll on its own counts as ending one when it sees the
// bits change); anything else (another access, the machine's own time, the poll that
// ends a wait) may be followed by drawing.
#include <array>
#include <cstdint>
#include <vector>

#include "pc/picture.h"
#include "pc/scan_timing.h"

namespace retrace {

// What the program did on one scan line.
struct LineRecord {
    uint16_t statusReads = 0;   // polls of the input status port: waiting
    uint16_t dacWrites = 0;     // writes to the DAC's ports (3C6h to 3C9h)
    uint16_t dacEntries = 0;    // DAC entries that changed (their blue written)
    uint16_t otherWrites = 0;   // writes to any other port
    uint16_t otherReads = 0;    // reads of any other port (the keyboard, the DAC's data)
    uint32_t waitNs = 0;        // time in polls of the status port
    uint32_t workNs = 0;        // time in every other access and in the machine's own time
    uint32_t ownTimeNs = 0;     // of workNs: the machine's own time
    bool drew = false;          // video memory changed while the beam was on this line
    int16_t lastDacEntry = -1;  // the last entry that changed on this line, -1 for none
    Rgb6 lastDacColour = 0;     // and the colour it got
};

// What a line shows in the beam strip: the first that applies, in this order.
enum class LineKind : uint8_t {
    DacWrites,    // wrote the DAC
    OtherWrites,  // wrote another port (the CRT controller's row offset, ...)
    Drawing,      // drew into video memory, or spent the machine's own time
    Waiting,      // only polled the status port
    Idle,         // nothing at all (a line before the record began)
};
LineKind kindOf(const LineRecord& line);
const char* kindName(LineKind kind);

// One DAC entry changed: when (from the frame's start), on which line, to what.
struct DacWriteRecord {
    uint32_t atNs = 0;
    uint16_t line = 0;
    uint8_t entry = 0;
    Rgb6 colour = 0;
};

// The status port's bits 0 and 3 changed between two polls: when the program saw it.
struct StatusEdge {
    uint32_t atNs = 0;
    uint16_t line = 0;
    uint8_t value = 0;
};

struct FrameRecord {
    uint64_t frameNumber = 0;  // the frame that ended (1 for the first)
    bool whole = false;        // false: the record began during this frame
    bool modeSet = false;      // a mode set happened during it
    VideoMode mode = VideoMode::Text80x25;
    uint16_t linesPerFrame = 0;
    uint16_t retraceStartLine = 0;  // the line the frame begins with
    uint64_t startNs = 0, endNs = 0;
    uint64_t periodNs = 0;  // the mode's frame period, rounded to a nanosecond
    uint64_t waitNs = 0, workNs = 0;
    // Indexed by beam line (0 = the first visible line), linesPerFrame of them.
    std::vector<LineRecord> lines;
    std::array<bool, 256> dacWritten{};  // the entries that changed during the frame
    std::vector<DacWriteRecord> dacWrites;
    std::vector<StatusEdge> statusEdges;

    uint64_t durationNs() const { return endNs - startNs; }
    // The beam line of the frame's n-th line in time order (0 = the retrace's first).
    int lineAt(int n) const { return (retraceStartLine + n) % linesPerFrame; }
};

class FrameRecorder {
  public:
    enum class Access : uint8_t { StatusRead, Read, DacWrite, Write, OwnTime };

    // `videoMemory` is the PC's; the beam is on `line` of a frame of `timing` at `nowNs`.
    FrameRecorder(const uint8_t* videoMemory, const ScanTiming& timing, VideoMode mode,
                  uint16_t line, uint64_t nowNs);

    // Recording again after a pause, as if made now (the last frame stays readable).
    void restart(const uint8_t* videoMemory, const ScanTiming& timing, VideoMode mode,
                 uint16_t line, uint64_t nowNs);

    // The last frame recorded whole or in part; frameNumber 0 before any ended.
    const FrameRecord& lastFrame() const { return last_; }

    // Called by the PC around every access while recording: `starts` before the clock
    // advances, then `lineStarts` for every line the beam enters (the host learns of
    // a frame's end after the line that ends it), then `ends` with what a poll read.
    void starts(Access access) { access_ = access; }
    void lineStarts(uint64_t lineStartNs, uint16_t line, uint64_t framesCompleted);
    // A poll of a busy-wait (Pc::pollStatusUntil) says whether it ends the wait: only
    // then may the program draw before its next access. A poll on its own may be
    // followed by drawing wherever it sees the bits change.
    enum class Poll : uint8_t { OnItsOwn, WaitGoesOn, WaitEnds };
    void ends(uint64_t nowNs, uint8_t statusValue = 0, Poll poll = Poll::OnItsOwn);
    void dacEntryChanged(uint8_t entry, Rgb6 colour);
    // `reads` polls of the status port that read what the one before them read, ending
    // at `nowNs`.
    void steadyPolls(uint64_t nowNs, uint32_t reads);
    // A mode set at `nowNs`: the beam starts again at `line` of the new mode's frame.
    void modeSet(const ScanTiming& timing, VideoMode mode, uint16_t line, uint64_t nowNs);

  private:
    void charge(uint64_t untilNs);
    void checkDrawing();
    void beginFrame(uint64_t nowNs, bool whole);
    static std::size_t watchedBytes(VideoMode mode);

    const uint8_t* vram_;
    const ScanTiming* timing_;
    VideoMode mode_;
    std::vector<uint8_t> shadow_;
    FrameRecord current_, last_;
    Access access_ = Access::OwnTime;
    uint16_t line_ = 0;
    uint64_t chargedToNs_ = 0;  // time up to which every nanosecond has its line
    bool mayHaveDrawn_ = false;
    bool polled_ = false;
    uint8_t lastStatus_ = 0;
};

}  // namespace retrace
