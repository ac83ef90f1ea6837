#pragma once
// Recording: every scanned-out frame, scaled to a fixed 4:3 size, as a video.
//
// The video has one frame rate, that of the mode of the first frame (70.0863 fps in
// the 400-line modes, 59.9405 in the 480-line mode). The demo changes modes as it
// runs, so frames are placed by virtual time, not counted: each finished frame is
// written as many times as it takes for the video's frame count to catch up with
// the emulated clock (once, while the mode keeps the first rate; now and then twice
// in a slower mode; not at all when a faster mode gets ahead). A mode set restarts
// the beam, and the part-frame it cuts off is kept in time the same way. So the
// video lasts as long as the run did, and a run in one mode gives one video frame
// per scanned-out frame.
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/scaler.h"
#include "host/session.h"

namespace retrace::host {

constexpr int kVideoWidth = 1280;
constexpr int kVideoHeight = 960;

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
    uint64_t written() const { return written_; }

  private:
    FrameRate rate_;
    bool started_ = false;
    uint64_t firstEndNs_ = 0;
    uint64_t written_ = 0;
};

// YUV4MPEG2, 4:2:0 with the chroma of each 2x2 block averaged, BT.601 studio range.
class Y4mWriter {
  public:
    ~Y4mWriter();
    // False, with a message, when the file cannot be created.
    bool open(const std::string& path, int width, int height, FrameRate rate, std::string& error);
    // The same stream into `stream` (a pipe), which the writer then owns.
    void open(std::FILE* stream, int width, int height, FrameRate rate);
    // `pixels`: width * height of 0x00RRGGBB. False when the write fails.
    bool writeFrame(const uint32_t* pixels);
    // The same in two steps: the conversion, of only the rows that differ from
    // `previous` when that is the frame converted last (null: every row), then the
    // write of the converted frame, as often as it is to be shown.
    void convert(const uint32_t* pixels, const uint32_t* previous);
    bool writeConverted();
    bool close();

  private:
    std::FILE* file_ = nullptr;
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> planes_;
};

// True when an executable named `name` is on PATH.
bool onPath(const std::string& name);

// The sink behind --video. Null, with a message, when the output cannot be started.
std::unique_ptr<FrameSink> makeVideoSink(const Options& options, std::string& error);

}  // namespace retrace::host
