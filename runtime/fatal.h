#pragma once
// The two ways the whole program unwinds: a fatal error of a DOS service (shown on
// the text screen with "Hit any key to return to system"), and a quit asked for by
// the host (window closed, Ctrl+C, --frames used up, the 3D show's quit key).
#include <stdexcept>
#include <string>

namespace retrace {

class FatalError : public std::runtime_error {
  public:
    explicit FatalError(const std::string& name) : std::runtime_error(name) {}
};

struct QuitRequest {
    int exitStatus = 0;
};

}  // namespace retrace
