#pragma once
// The 3D show's arrays, created by the driver right before the show.
#include <cstdint>

namespace retrace {

struct ObjectShowState {
};

}  // namespace retrace
