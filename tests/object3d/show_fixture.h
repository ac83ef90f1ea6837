#pragma once
// A PC for the show's tests: the Rig with the show's arrays prepared as the driver
// prepares them.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "object3d/object_show.h"
#include "state/show_state.h"
#include "tests/support/files.h"
#include "tests/support/rig.h"

namespace retrace::testing {

struct ShowRig {
    explicit ShowRig(std::filesystem::path dataDir = RETRACE_SOURCE_DIR "/data")
        : rig(VideoMode::Vga320x200x256, std::move(dataDir)) {
        prepareObjectShow(rig.demo);
        startMotion(*rig.demo.show);
    }
    Rig rig;
    ObjectShowState& show() { return *rig.demo.show; }
    DisplayServices& services() { return rig.services; }
};

}  // namespace retrace::testing
