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
#include <cstdlib>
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

// Frames on their way out, each in a buffer of its own with room for a header
// before it: into a file through stdio, or into a pipe. Into a pipe the buffers'
// pages are lent (vmsplice) rather than copied: neither this process nor the
// reader then pays for the pipe's own pages, which is most of what a pipe costs at
// 130 MB a second. A lent buffer must not change until the reader has read it, so
// a buffer is filled again only once more than the pipe holds has been sent after
// it; the reader (ffmpeg) reads the pipe, it does not splice it on.
class FrameOut {
  public:
    FrameOut() = default;
    FrameOut(const FrameOut&) = delete;
    FrameOut& operator=(const FrameOut&) = delete;
    ~FrameOut();
    void openFile(std::FILE* file);  // which the FrameOut then owns
    void openPipe(int fd);           // the same
    bool isOpen() const { return file_ || fd_ >= 0; }
    // Written once, copied, before the first frame. False when the write fails.
    bool writeOnce(const void* bytes, std::size_t size);
    // Every frame is `bytes` long, after a header of `header` (which may be empty).
    void setFrame(std::size_t bytes, const std::string& header);
    // A buffer for the next frame, free to fill; the frame filled last, until then,
    // stays in last() (null before the first).
    uint8_t* fill();
    const uint8_t* last() const { return last_ < 0 ? nullptr : frame(last_); }
    // The frame filled last, sent once more. False, with errno, when that failed.
    bool send();
    // The same after a header of its own, `head`, which is copied into the stream
    // (the frame's buffer may still be in the pipe: its bytes must not change).
    bool send(const void* head, std::size_t headBytes);
    // The buffers stay until the FrameOut goes: after close() the reader may still be
    // reading lent pages, so their owner waits for it (ffmpeg's exit) first.
    bool close();

  private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    uint8_t* frame(int i) const { return buffers_[static_cast<std::size_t>(i)].get() + kLead; }
    bool writeAll(const uint8_t* bytes, std::size_t size);
    static constexpr std::size_t kLead = 4096;  // the frame starts on a page; its header before

    std::FILE* file_ = nullptr;
    int fd_ = -1;
    bool lend_ = false;          // vmsplice into the pipe (else write)
    std::size_t pipeBytes_ = 0;  // what the pipe holds
    std::size_t bytes_ = 0;
    std::string header_;
    std::vector<std::unique_ptr<uint8_t, Free>> buffers_;
    std::vector<uint64_t> sentAfter_;  // per buffer: `sent_` once it was last sent
    uint64_t sent_ = 0;                // bytes sent since the stream was opened
    int last_ = -1, filling_ = -1;
};

// 4:2:0 frames with the chroma of each 2x2 block averaged, BT.601 studio range, in
// one of two streams:
// - YUV4MPEG2, every frame of the video in turn, a repeated one as often as it shows;
// - Matroska, raw frames (V_UNCOMPRESSED, I420) each with its moment, in nanoseconds
//   from the first: a frame is sent only when the picture changes, the video frame
//   it starts at given, and the reader keeps each until the next one's moment.
class YuvWriter {
  public:
    enum class Stream { Y4m, Matroska };
    // False, with a message, when the file cannot be created.
    bool open(const std::string& path, int width, int height, FrameRate rate, std::string& error,
              Stream stream = Stream::Y4m);
    // The same stream into `file`, or into the pipe `fd`, which the writer then owns.
    void open(std::FILE* file, int width, int height, FrameRate rate, Stream stream = Stream::Y4m);
    void openPipe(int fd, int width, int height, FrameRate rate, Stream stream = Stream::Y4m);
    // `pixels`: width * height of 0x00RRGGBB. False when the write fails.
    bool writeFrame(const uint32_t* pixels);
    // The same in two steps: the conversion, of only the rows that differ from
    // `previous` when that is the frame converted last (null: every row), then the
    // write of the converted frame, as often as it is to be shown. The conversion is
    // false when the frame is the one converted last, to the byte.
    bool convert(const uint32_t* pixels, const uint32_t* previous);
    bool writeConverted();
    // Into a Matroska stream: the frame converted last, as video frame `index` (from 0).
    bool writeConvertedAt(uint64_t index);
    bool close();

  private:
    void start(int width, int height, FrameRate rate, Stream stream);

    FrameOut out_;
    Stream stream_ = Stream::Y4m;
    FrameRate rate_;
    int width_ = 0, height_ = 0;
    bool headerFailed_ = false;
};

// True when an executable named `name` is on PATH.
bool onPath(const std::string& name);

// The sink behind --video. Null, with a message, when the output cannot be started.
std::unique_ptr<FrameSink> makeVideoSink(const Options& options, std::string& error);

}  // namespace retrace::host
