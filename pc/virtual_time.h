#pragma once
// Virtual time: the one clock of the emulated PC, in nanoseconds since power-on. It
// advances only inside the PC: every port access costs cost::portAccessNs, and the
// few routines that take the machine's own time charge their cost from costs.h.
// Everything else the demo does costs no virtual time, so pictures are never torn,
// and a run is the same on any machine.
#include <cstdint>

namespace retrace {

class VirtualTime {
  public:
    uint64_t nowNs() const { return nowNs_; }
    // Returns the new reading.
    uint64_t advance(uint64_t ns) { return nowNs_ += ns; }

  private:
    uint64_t nowNs_ = 0;
};

}  // namespace retrace
