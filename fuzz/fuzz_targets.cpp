#include "fuzz/fuzz_targets.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "driver/sequence.h"
#include "effects/sphere_mapping.h"
#include "host/key_script.h"
#include "host/options.h"
#include "pc/host_link.h"
#include "pc/pc.h"
#include "runtime/services.h"
#include "state/demo_state.h"
#include "support/fatal.h"

namespace retrace::fuzz {

namespace {

// A host that ends the run after a few frames and types nothing.
class BriefHost : public HostLink {
  public:
    explicit BriefHost(uint64_t frames) : frames_(frames) {}
    bool wantsPicture(uint64_t) override { return false; }
    void frameEnded(uint64_t frameNumber, const Picture*, Pc&) override {
        if (frameNumber >= frames_) throw QuitRequest{0};
    }

  private:
    uint64_t frames_;
};

// The data directory of this process: only the file under test is in it, so every
// other file reads as empty.
std::filesystem::path dataDirectory() {
    static const std::filesystem::path dir = [] {
        auto d =
            std::filesystem::temp_directory_path() / ("retrace-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// The input becomes the data file; the screen that reads it runs, prepared as the
// sequence prepares it, until it has read its data and drawn a few frames.
int runScreenOnFile(const Target& t, const uint8_t* data, std::size_t size) {
    const auto dir = dataDirectory();
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        std::filesystem::remove(entry.path());
    {
        std::ofstream out(dir / t.dataFile, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    if (t.companion) std::ofstream(dir / t.companion, std::ios::binary) << t.companionBytes;
    BriefHost host(static_cast<uint64_t>(t.frames));
    Pc pc(host, 43200.0);
    DisplayServices services(pc, dir, "");
    Demo demo(services);
    try {
        runDemo(demo, SequenceOptions{t.screen, ""});
    } catch (const QuitRequest&) {
    } catch (const FatalError&) {
        // A fatal error of a DOS service ("Overflow" from a point sent far behind the
        // viewer) is the demo's own report, not a fault of the reader.
    }
    return 0;
}

// The lens, straight into the sphere mapping's pixel loop: the ball's box at the
// corners and the middle of its travel, with the plasma's phases at their ends, so that
// every lens entry is used without playing the effect's opening wait.
int runLensOnBall(const Target& t, const uint8_t* data, std::size_t size) {
    const auto dir = dataDirectory();
    {
        std::ofstream out(dir / t.dataFile, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    BriefHost host(1);
    Pc pc(host, 43200.0);
    DisplayServices services(pc, dir, "");
    Demo demo(services);
    pc.setMode(VideoMode::Vga320x200x256);
    SphereMapping effect(demo);
    effect.prepareTables();
    for (int16_t left : {0, 192}) {
        for (int16_t top : {-127, 72}) {
            for (int16_t phase : {0, 100}) {
                effect.left = left;
                effect.top = top;
                effect.phaseA = phase;
                effect.phaseB = static_cast<int16_t>(phase == 0 ? 0 : 395);
                effect.drawPixels();
            }
        }
    }
    return 0;
}

int parseKeys(const Target&, const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    host::parseKeyScript(text);
    return 0;
}

// The input is a command line: arguments separated by NUL bytes.
int parseCommandLine(const Target&, const uint8_t* data, std::size_t size) {
    std::vector<std::string> args{"retrace"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    args.push_back(current);
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    host::parseCommandLine(static_cast<int>(argv.size()), argv.data());
    return 0;
}

}  // namespace

const std::vector<Target>& targets() {
    static const std::vector<Target> all{
        {"glyph-font", "fonts16.fnt", "introText", 8, nullptr, nullptr, runScreenOnFile},
        {"lens-table", "sphrprec.dat", "runSphereMapping", 0, nullptr, nullptr, runLensOnBall},
        {"picture", "qbinside.spr", "runZoomDistort", 5, nullptr, nullptr, runScreenOnFile},
        // The models are read only once the recording selects them.
        {"teapot-object", "hiteapot.3do", "runObjectShow", 5, "3drec.001", "\x01h",
         runScreenOnFile},
        {"cow-object", "cow.3do", "runObjectShow", 5, "3drec.001", "\x01j", runScreenOnFile},
        {"show-recording", "3drec.001", "runObjectShow", 60, nullptr, nullptr, runScreenOnFile},
        {"map", "wolfmap0.wad", "runMapWalk", 3, nullptr, nullptr, runScreenOnFile},
        {"walk-recording", "3rdrec.rec", "runMapWalk", 60, nullptr, nullptr, runScreenOnFile},
        {"key-script", nullptr, nullptr, 0, nullptr, nullptr, parseKeys},
        {"command-line", nullptr, nullptr, 0, nullptr, nullptr, parseCommandLine},
    };
    return all;
}

const Target* findTarget(const std::string& name) {
    for (const auto& t : targets()) {
        if (name == t.name) return &t;
    }
    return nullptr;
}

}  // namespace retrace::fuzz
