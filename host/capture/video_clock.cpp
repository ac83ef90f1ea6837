#include "host/capture/video_clock.h"

#include <cmath>
#include <numeric>

namespace retrace::host {

FrameRate frameRateOf(VideoMode mode) {
    const ScanTiming& t = scanTiming(mode);
    const uint64_t num = t.dotClockHz;
    const uint64_t den = static_cast<uint64_t>(t.dotsPerLine) * t.linesPerFrame;
    const uint64_t g = std::gcd(num, den);
    return {num / g, den / g};
}

uint64_t VideoClock::copiesFor(uint64_t endNs) {
    if (!started_ || endNs < firstEndNs_) {
        started_ = true;
        firstEndNs_ = endNs;
        writtenBefore_ = written_;
        ++written_;
        return 1;
    }
    // Video frame n (from 0 in this stretch) stands for the moment firstEnd + n periods;
    // a frame that ends at `endNs` covers the video frames due up to its own moment.
    const long double periods = static_cast<long double>(endNs - firstEndNs_) * rate_.numerator /
                                (static_cast<long double>(rate_.denominator) * 1e9L);
    const auto due = writtenBefore_ + static_cast<uint64_t>(std::llround(periods)) + 1;
    if (due <= written_) return 0;
    const uint64_t copies = due - written_;
    written_ = due;
    return copies;
}

}  // namespace retrace::host
