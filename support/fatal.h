#pragma once
// The ways the whole program unwinds, and the one door by which the core reports a
// fault of its own. A fatal error (a DOS service's, shown on the text screen with "Hit
// any key to return to system", or a table index out of its bounds) and a quit asked
// for by the host (window closed, Ctrl+C, --frames used up, the 3D show's quit key)
// are thrown; the host catches them where the program ends.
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

// A table read outside its bounds (checked in builds with RETRACE_BOUNDS_CHECKS): the
// fatal error "Subscript out of range", followed by `what` (the table, the index and
// its bounds). Kept out of line, so that the checks in the frame loops stay small.
[[noreturn, gnu::cold]] void subscriptOutOfRange(const std::string& what);

// A note to whoever develops the program, on standard error: something the emulated
// machine does not emulate was asked of it. Written by debug builds only.
void developerNote(const std::string& note);

}  // namespace retrace
