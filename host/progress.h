#pragma once
// The progress line of a run nobody watches, on a terminal: the screen, how far the
// run is (per cent of the whole, frames), virtual time, speed and the time left,
// rewritten five times a second on standard error.
//
// The length of the run is estimated from the sequence's own stretches (the frames
// from one screen's enter to the next one's, in the run of screen_names.h), from the
// screen the run starts at to the end, or to --frames when that comes first. A run's
// position is the stretches already passed plus the frames into the current one,
// counted at most to its estimate: a skipped screen moves the line on at once, and a
// screen that takes longer than the estimate holds it until the next one starts.
// A run of no known length (the hidden part) shows no per cent and no time left.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "host/session.h"

namespace retrace::host {

class ProgressSink : public FrameSink {
  public:
    // `onlyScreen`, `fromScreen`: the run's jump, as the options give it (empty for
    // none); `hiddenPart`: the command tail selects the hidden part.
    ProgressSink(const std::string& onlyScreen, const std::string& fromScreen, bool hiddenPart,
                 std::optional<uint64_t> maxFrames);
    bool wantsPicture(uint64_t) override { return false; }
    void frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) override;
    void screenEntered(std::string_view name, uint64_t frame) override;
    void finish(uint64_t framesCompleted) override;

    // The estimated frames of the whole run (0: unknown) and of it done by `frame`.
    uint64_t totalFrames() const { return total_; }
    uint64_t framesDone(uint64_t frame) const;
    // The line for `frame`, with `realSeconds` of wall time since the start.
    std::string line(uint64_t frame, double virtualSeconds, double realSeconds) const;

  private:
    std::vector<uint64_t> stretches_;  // of the run, in order
    std::vector<std::string> names_;
    std::size_t next_ = 0;  // the stretch that the next enter starts
    std::optional<std::size_t> current_;
    uint64_t currentEnter_ = 0;
    uint64_t passed_ = 0;  // the estimated frames of the stretches before the current one
    uint64_t total_ = 0;
    std::string screen_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastShown_{};
    bool shown_ = false;
};

}  // namespace retrace::host
