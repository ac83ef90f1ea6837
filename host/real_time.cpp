#include "host/real_time.h"

#include <algorithm>
#include <thread>

#include "pc/scan_timing.h"

namespace retrace::host {

namespace {

// Behind the wall clock by more than this (the host stalled, the window was being
// dragged), the pacing starts afresh instead of racing to catch up.
constexpr auto kMaxLag = std::chrono::milliseconds(250);

}  // namespace

void RealTimePacer::setTiming(const ScanTiming& timing) {
    framePeriodNs_ = static_cast<uint64_t>(1e9 / timing.framesPerSecond());
}

void RealTimePacer::setSpeed(int speed, uint64_t nowNs, WallClock::time_point wall) {
    speed_ = speed;
    rebase(nowNs, wall);
}

void RealTimePacer::rebase(uint64_t nowNs, WallClock::time_point wall) {
    wallBase_ = wall;
    virtualBase_ = nowNs;
    started_ = true;
}

uint64_t RealTimePacer::dueAtRefresh(WallClock::time_point wall, uint64_t nowNs) {
    const bool gap = wall - lastRefreshWall_ > kMaxLag || wall < wallBase_;
    lastRefreshWall_ = wall;
    if (!started_ || gap) {
        rebase(nowNs, wall);
        return nowNs;
    }
    const auto due =
        virtualBase_ +
        static_cast<uint64_t>(std::chrono::nanoseconds(wall - wallBase_).count()) * speed_;
    if (due > nowNs + static_cast<uint64_t>(std::chrono::nanoseconds(kMaxLag).count()) * speed_) {
        rebase(nowNs, wall);
        return nowNs;
    }
    return due;
}

void RealTimePacer::pace(uint64_t nowNs) {
    if (!started_) {
        rebase(nowNs);
        return;
    }
    const auto target = wallBase_ + std::chrono::nanoseconds((nowNs - virtualBase_) / speed_);
    const auto now = WallClock::now();
    if (target > now) {
        std::this_thread::sleep_until(target);
    } else if (now - target > kMaxLag) {
        rebase(nowNs);
    }
}

// A monitor shows at most one new picture a refresh: a 70 Hz demo on a 60 Hz
// monitor has one frame in seven that nobody could see, and it is not drawn.
// Fast forward draws no more than 60 a second either.
int64_t RealTimePacer::refreshAt(WallClock::time_point t) const {
    const int monitor = monitorHz_ > 0 ? monitorHz_ : 60;
    const int hz = speed_ > 1 ? std::min(monitor, 60) : monitor;
    return static_cast<int64_t>(std::chrono::duration<double>(t - opened_).count() * hz);
}

bool RealTimePacer::nextFrameCanBeSeen() const {
    const auto frameEnd = WallClock::now() + std::chrono::nanoseconds(framePeriodNs_ / speed_);
    return refreshAt(frameEnd) != lastRefresh_;
}

bool RealTimePacer::claimRefresh() {
    const int64_t refresh = refreshAt(WallClock::now());
    if (refresh == lastRefresh_) return false;
    lastRefresh_ = refresh;
    return true;
}

}  // namespace retrace::host
