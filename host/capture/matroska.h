#pragma once
// The little of Matroska that the video stream into ffmpeg needs: a head for one track
// of raw 4:2:0 frames with moments in nanoseconds, and a cluster for each frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/capture/video_clock.h"

namespace retrace::host::matroska {

// The stream's head: one video track of raw 4:2:0 frames (I420) of that size, moments
// in nanoseconds, and a segment of unknown size, since the stream is written as it goes.
std::string head(int width, int height, FrameRate rate);

// A frame's head: a cluster of its own at the frame's moment `ns`, holding one block of
// `frameBytes`, which follow it.
constexpr std::size_t kClusterHead = 4 + 8 + 10 + 1 + 8 + 4;
std::array<uint8_t, kClusterHead> clusterHead(uint64_t ns, std::size_t frameBytes);

}  // namespace retrace::host::matroska
