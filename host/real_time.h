#pragma once
// Real-time pacing for a host that is watched: virtual time held to the wall clock
// (or to a multiple of it while fast forward runs), and the monitor's refreshes, of
// which each shows at most one new picture. Shared by any host that shows frames
// as they happen; headless runs never sleep.
#include <chrono>
#include <cstdint>

namespace retrace {
struct ScanTiming;
}

namespace retrace::host {

class RealTimePacer {
  public:
    using WallClock = std::chrono::steady_clock;

    // The monitor's refresh rate, 0 when it does not say (taken for 60 Hz).
    void setMonitorHz(int hz) { monitorHz_ = hz; }
    int monitorHz() const { return monitorHz_; }

    // The mode being scanned out: its frame period decides which frames can be seen.
    void setTiming(const ScanTiming& timing);

    // Virtual time runs `speed` times as fast as the wall clock from `nowNs` on (and
    // from `wall`, for a host that is told the time of each refresh).
    void setSpeed(int speed, uint64_t nowNs) { setSpeed(speed, nowNs, WallClock::now()); }
    void setSpeed(int speed, uint64_t nowNs, WallClock::time_point wall);
    int speed() const { return speed_; }

    // Sleeps until the wall clock has caught up with the virtual time `nowNs`; the
    // first call only starts the clocks.
    void pace(uint64_t nowNs);
    // The wall clock and virtual time start together afresh (after a pause).
    void rebase(uint64_t nowNs) { rebase(nowNs, WallClock::now()); }
    void rebase(uint64_t nowNs, WallClock::time_point wall);

    // For a host that does not sleep but is called at each refresh of the display (a
    // browser's animation frames): the virtual time due by the refresh at `wall`, the
    // PC being at `nowNs`. The first refresh starts the clocks; so does one after a gap
    // (a stall, a hidden tab) or with the PC far behind, instead of racing to catch up.
    uint64_t dueAtRefresh(WallClock::time_point wall, uint64_t nowNs);
    bool started() const { return started_; }

    // Whether the frame in progress, which ends about one frame period from now,
    // falls on a refresh that has not shown a picture yet.
    bool nextFrameCanBeSeen() const;
    // Claims the current refresh for a new picture: false when it already has one.
    bool claimRefresh();

  private:
    int64_t refreshAt(WallClock::time_point t) const;

    int monitorHz_ = 0;
    int speed_ = 1;
    uint64_t framePeriodNs_ = 14'268'000;  // the 70 Hz modes, until a frame says
    bool started_ = false;
    WallClock::time_point wallBase_{};
    uint64_t virtualBase_ = 0;
    WallClock::time_point opened_ = WallClock::now();
    int64_t lastRefresh_ = -1;
    WallClock::time_point lastRefreshWall_{};
};

}  // namespace retrace::host
