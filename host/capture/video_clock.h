#pragma once
// The video's clock. The video has one frame rate, that of the mode of the first frame
// (70.0863 fps in the 400-line modes, 59.9405 in the 480-line mode). The demo changes
// modes as it runs, so frames are placed by virtual time, not counted: each finished
// frame is written as many times as it takes for the video's frame count to catch up
// with the emulated clock (once, while the mode keeps the first rate; now and then
// twice in a slower mode; not at all when a faster mode gets ahead). A mode set
// restarts the beam, and the part-frame it cuts off is kept in time the same way. So
// the video lasts as long as the run did, and a run in one mode gives one video frame
// per scanned-out frame.
#include <cstdint>

#include "pc/scan_timing.h"

namespace retrace::host {

// A frame rate as an exact fraction: the mode's dot clock over the dots of a frame.
struct FrameRate {
    uint64_t numerator = 0, denominator = 1;
    double perSecond() const {
        return static_cast<double>(numerator) / static_cast<double>(denominator);
    }
};
FrameRate frameRateOf(VideoMode mode);

// How many times each finished frame goes into the video.
class VideoClock {
  public:
    explicit VideoClock(FrameRate rate) : rate_(rate) {}
    // The copies of the frame that ended at `endNs` of virtual time to write now.
    uint64_t copiesFor(uint64_t endNs);
    // The run went to another moment (a seek, back or on): the next frame follows the
    // last one written, once, and the clock counts on from there.
    void resume() { started_ = false; }
    uint64_t written() const { return written_; }

  private:
    FrameRate rate_;
    bool started_ = false;
    uint64_t firstEndNs_ = 0;
    uint64_t writtenBefore_ = 0;  // by the stretch before the last resume
    uint64_t written_ = 0;
};

}  // namespace retrace::host
