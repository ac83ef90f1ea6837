#pragma once
// A PC for the show's tests: the Rig with the show's arrays prepared as the driver
// prepares them, and small object and recording files written into a scratch folder.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "object3d/object_show.h"
#include "object3d/show_state.h"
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
    Services& sv() { return rig.sv; }
};

inline void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace retrace::testing
