#pragma once
// Recording: every scanned-out frame, scaled to a fixed 4:3 size, as a video, timed by
// the video's clock (video_clock.h): into a YUV4MPEG2 file of its own, or through
// ffmpeg (ffmpeg.h) into the usual containers.
#include <memory>
#include <string>

#include "host/options.h"
#include "host/session.h"

namespace retrace::host {

constexpr int kVideoWidth = 1280;
constexpr int kVideoHeight = 960;

// The sink behind --video. Null, with a message, when the output cannot be started.
std::unique_ptr<FrameSink> makeVideoSink(const Options& options, std::string& error);

}  // namespace retrace::host
