#pragma once
// The real-time clock as the BIOS reports it: the time of day at power-on (the
// host's, or a fixed reading from the command line) plus the virtual time since.
#include <cstdint>

namespace retrace {

class Clock {
  public:
    // timeOfDayAtStartSeconds: seconds since midnight when virtual time 0 begins.
    explicit Clock(double timeOfDayAtStartSeconds) : atStartSeconds_(timeOfDayAtStartSeconds) {}

    // Seconds since midnight at virtual time `nowNs`, wrapping at midnight.
    double timeOfDaySeconds(uint64_t nowNs) const;

  private:
    double atStartSeconds_ = 0;
};

}  // namespace retrace
