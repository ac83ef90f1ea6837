#pragma once
// Who watches the demo's screens: the driver tells it as it calls a screen routine and
// as the routine returns. The host's session writes the trace from it and places the
// scripted keys that are timed from a screen's start.
#include <cstdint>
#include <string_view>

namespace retrace {

class ScreenObserver {
  public:
    virtual ~ScreenObserver() = default;
    // `frame` is the number of frames completed, `rng` the random generator's state,
    // `skip` the skip state.
    virtual void screenEntered(std::string_view name, uint64_t frame, uint32_t rng, int skip) = 0;
    virtual void screenLeft(std::string_view name, uint64_t frame, int skip) = 0;
};

}  // namespace retrace
