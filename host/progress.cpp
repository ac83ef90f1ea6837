/*
 * Turns frame numbers and screen changes into one status line. The constructor lays out the
 * expected stretches, screenEntered moves the position along them, and frameEnded formats and
 * shows the line, taking its position from framesDone. With a frame limit in charge, or no known
 * length, the stretch lists are empty and screen changes alter only the name shown.
 */
#include "host/progress.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <numeric>

#include "host/console.h"
#include "host/screen_names.h"
#include "pc/pc.h"

namespace retrace::host {

namespace {

// 65.5 seconds give "1:05.5" with tenths and "1:05" without; negative input is raised to 0 first,
// as it has no unsigned value.
std::string clockText(double seconds, bool tenths) {
    if (seconds < 0) seconds = 0;
    const auto whole = static_cast<uint64_t>(seconds);
    char text[32];
    if (tenths) {
        std::snprintf(text, sizeof text, "%" PRIu64 ":%04.1f", whole / 60,
                      seconds - static_cast<double>(whole / 60 * 60));
    } else {
        std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64, whole / 60, whole % 60);
    }
    return text;
}

}  // namespace

ProgressSink::ProgressSink(const std::string& onlyScreen, const std::string& fromScreen,
                           bool hiddenPart, std::optional<uint64_t> maxFrames) {
    const std::string& jump = !onlyScreen.empty() ? onlyScreen : fromScreen;
    // For the hidden part both lists stay empty and the total 0, unless a jump to another screen
    // is given, which outweighs hiddenPart.
    if (jump != "runHiddenPart" && (!jump.empty() || !hiddenPart)) {
        bool started = jump.empty();
        for (const SequenceStretch& s : sequenceStretches()) {
            if (!started && s.screen != jump) continue;
            started = true;
            uint64_t frames = s.frames;
            if (!onlyScreen.empty()) {
                // Alone, a screen ends at its leave (the caption at its wait's end).
                for (const ScreenInfo& info : screens()) {
                    if (info.name == s.screen && info.frames) frames = info.frames;
                }
            }
            names_.emplace_back(s.screen);
            stretches_.push_back(frames);
            if (!onlyScreen.empty()) break;
        }
    }
    total_ = std::accumulate(stretches_.begin(), stretches_.end(), uint64_t{0});
    // With stretches of 300 and 500 frames, a limit of 600 replaces the total of 800, while a
    // limit of 1000 leaves it; an unknown total always takes the limit.
    if (maxFrames && (total_ == 0 || *maxFrames < total_)) {
        total_ = *maxFrames;
        stretches_.clear();  // the frame limit decides: the frames themselves count
        names_.clear();
    }
}

void ProgressSink::screenEntered(std::string_view name, uint64_t frame) {
    screen_ = std::string(name);
    // The search starts after the last match, so a name that occurs twice finds its later stretch.
    // A name not found leaves the position alone.
    for (std::size_t i = next_; i < names_.size(); ++i) {
        if (names_[i] != name) continue;
        // Skipped stretches count as passed: with 100, 200 and 300 frames, entering the third
        // straight after the first gives 300.
        passed_ = std::accumulate(stretches_.begin(), stretches_.begin() + static_cast<long>(i),
                                  uint64_t{0});
        current_ = i;
        currentEnter_ = frame;
        next_ = i + 1;
        break;
    }
}

uint64_t ProgressSink::framesDone(uint64_t frame) const {
    if (stretches_.empty()) return std::min(frame, total_);
    if (!current_) return 0;
    // With 300 passed, a stretch of 500 entered at frame 250 stands at 300 + 150 = 450 by frame
    // 400. The cap keeps the result within total_, so the unsigned subtraction in line cannot
    // wrap.
    return passed_ + std::min(frame - currentEnter_, stretches_[*current_]);
}

std::string ProgressSink::line(uint64_t frame, double virtualSeconds, double realSeconds) const {
    char text[200];
    std::string out;
    std::snprintf(text, sizeof text, "%-18s", screen_.c_str());
    out += text;
    const uint64_t done = framesDone(frame);
    if (total_) {
        std::snprintf(text, sizeof text, " %3d%%  frame %6" PRIu64 " of %" PRIu64,
                      static_cast<int>(100 * done / total_), frame, total_);
    } else {
        std::snprintf(text, sizeof text, "  frame %6" PRIu64, frame);
    }
    out += text;
    const double speed = realSeconds > 0 ? virtualSeconds / realSeconds : 0.0;
    std::snprintf(text, sizeof text, "  %s  at %.1fx", clockText(virtualSeconds, true).c_str(),
                  speed);
    out += text;
    // The first half second is left out, as its rate says little. At frame 400 after 10 seconds
    // the rate is 40 a second, so 350 estimated frames to go show as "0:08".
    if (total_ && frame > 0 && realSeconds > 0.5) {
        const double framesPerSecond = static_cast<double>(frame) / realSeconds;
        out +=
            "  " + clockText(static_cast<double>(total_ - done) / framesPerSecond, false) + " left";
    }
    return out;
}

void ProgressSink::frameEnded(uint64_t frameNumber, const Picture*, Pc& pc) {
    const auto now = std::chrono::steady_clock::now();
    // shown_ lets the first frame through whatever the clock says; later ones within 200 ms are
    // dropped before any text is made.
    if (shown_ && now - lastShown_ < std::chrono::milliseconds(200)) return;
    lastShown_ = now;
    shown_ = true;
    showProgress(line(frameNumber, static_cast<double>(pc.nowNs()) / 1e9,
                      std::chrono::duration<double>(now - start_).count()));
}

void ProgressSink::finish(uint64_t) {
    eraseProgress();
}

}  // namespace retrace::host
