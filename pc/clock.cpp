/*
 * Adds elapsed virtual time to a fixed start.
 */
#include "pc/clock.h"

#include <cmath>

namespace retrace {

double Clock::timeOfDaySeconds(uint64_t nowNs) const {
    const double t = atStartSeconds_ + static_cast<double>(nowNs) / 1e9;
    // From 86399.5, one second later gives 0.5.
    return std::fmod(t, 86400.0);
}

}  // namespace retrace
