#pragma once
// The screens as a user names them: every option that takes a screen (--screen,
// --from, the screens of --keys and --checksum-frames) resolves it here, so each
// accepts the same names, in any case: the routine name the trace gives
// (runSphereMapping), that name without its run/draw (SphereMapping), or a short
// form (sphere). An unknown name gets the list of the valid ones.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/screens.h"
#include "driver/sequence.h"

namespace retrace::host {

// The routine name for what was typed; null for no screen.
std::optional<std::string> resolveScreen(std::string_view typed);

// "unknown screen 'X'; the screens are: ...".
std::string unknownScreen(std::string_view typed);

// One screen a line: name, short forms, running time at 70 frames a second and what
// it shows (--list-screens); `brief` gives the names and short forms alone (--help).
std::string screenListing(bool brief);

}  // namespace retrace::host
