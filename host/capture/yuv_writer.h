#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/capture/frame_out.h"
#include "host/capture/video_clock.h"

namespace retrace::host {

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

}  // namespace retrace::host
