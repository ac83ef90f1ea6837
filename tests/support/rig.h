#pragma once
// A whole emulated PC for a test: a host that keeps what it is handed, the PC, the
// display services and the demo state. Keys can be scheduled by frame number.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/keys.h"
#include "pc/host_link.h"
#include "pc/pc.h"
#include "pc/picture.h"
#include "runtime/services.h"
#include "state/demo_state.h"
#include "support/fatal.h"

namespace retrace::testing {

struct ScreenEvent {
    std::string name;
    bool enter = true;
    uint64_t frame = 0;
    int skip = 0;
};

class TestHost : public HostLink, public ScreenObserver {
  public:
    bool keepPictures = false;             // compose every frame and keep the last
    std::optional<uint64_t> pictureFrame;  // or compose just this frame
    std::optional<Picture> lastPicture;
    uint64_t framesSeen = 0;
    std::optional<uint64_t> quitAfterFrames;  // throw QuitRequest after this frame
    std::vector<ScreenEvent> screens;
    // Actions at the end of a frame (feed keys, look at the state), by frame number.
    std::multimap<uint64_t, std::function<void(Pc&)>> atFrame;
    // Called as each screen routine is entered.
    std::function<void(std::string_view name, uint64_t frame)> onEnter;

    bool wantsPicture(uint64_t frameNumber) override {
        return keepPictures || (pictureFrame && *pictureFrame == frameNumber);
    }
    void frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) override {
        framesSeen = frameNumber;
        if (picture) lastPicture = *picture;
        auto [first, last] = atFrame.equal_range(frameNumber);
        for (auto it = first; it != last; ++it) it->second(pc);
        if (quitAfterFrames && frameNumber >= *quitAfterFrames) throw QuitRequest{0};
    }
    void screenEntered(std::string_view name, uint64_t frame, uint32_t, int skip) override {
        screens.push_back({std::string(name), true, frame, skip});
        if (onEnter) onEnter(name, frame);
    }
    void screenLeft(std::string_view name, uint64_t frame, int skip) override {
        screens.push_back({std::string(name), false, frame, skip});
    }

    // Escape (or any key) down at the end of frame `down`, up at the end of frame `up`.
    void pressKey(uint64_t down, uint64_t up, uint8_t scanCode, uint8_t ascii) {
        atFrame.emplace(down, [=](Pc& pc) {
            host::pressKey(pc, PcKey{scanCode}, static_cast<uint16_t>(scanCode << 8 | ascii));
        });
        atFrame.emplace(up, [=](Pc& pc) { host::releaseKey(pc, PcKey{scanCode}); });
    }
    void holdEscapeFrom(uint64_t frame) { pressKey(frame, UINT64_MAX, 0x01, 0x1B); }

    std::vector<std::string> enteredScreens() const {
        std::vector<std::string> names;
        for (const auto& e : screens) {
            if (e.enter) names.push_back(e.name);
        }
        return names;
    }
};

// The PC in a chosen mode, with the data directory of the project (or another one).
struct Rig {
    explicit Rig(VideoMode mode = VideoMode::Vga320x200x256,
                 std::filesystem::path dataDir = RETRACE_SOURCE_DIR "/data",
                 std::string commandTail = "", double timeOfDay = 12 * 3600.0)
        : pc(host, timeOfDay),
          services(pc, std::move(dataDir), std::move(commandTail)),
          demo(services) {
        demo.observer = &host;
        pc.setMode(mode);
    }
    TestHost host;
    Pc pc;
    DisplayServices services;
    Demo demo;

    uint8_t* vram() { return pc.videoMemory(); }
    uint8_t pixel(int x, int y) { return pc.videoMemory()[y * 320 + x]; }
};

// A fresh, empty directory under the build tree for a test's files; ctest runs tests
// in parallel processes, so each process has directories of its own.
inline std::filesystem::path scratchDir(const std::string& name) {
    auto dir = std::filesystem::path(RETRACE_BINARY_DIR) / "test-scratch" /
               std::to_string(::getpid()) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace retrace::testing
