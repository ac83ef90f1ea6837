#include "fuzz/fuzz_targets.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "driver/sequence.h"
#include "effects/sphere_mapping.h"
#include "host/key_script.h"
#include "host/options.h"
#include "host/seek.h"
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

// A moment as --at and the seeks take it; one that parses says itself as the trace does,
// and that text parses to the same moment again.
int parseMoment(const Target&, const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    host::SeekMoment moment;
    if (!host::parseSeekMoment(text, moment).empty()) return 0;
    const std::string said = moment.text();
    host::SeekMoment again;
    if (!host::parseSeekMoment(said, again).empty() || again.text() != said) std::abort();
    return 0;
}

// The page's address as the page makes it into the command line (web/page.js): the
// query's parameters, percent-decoded, each an option of the program or refused there,
// then the program's own parser.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto hex = [](char c) {
            return c >= '0' && c <= '9'   ? c - '0'
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        };
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
                   hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

int parsePageAddress(const Target&, const uint8_t* data, std::size_t size) {
    std::string_view query(reinterpret_cast<const char*>(data), size);
    if (!query.empty() && query.front() == '?') query.remove_prefix(1);
    const std::vector<std::pair<std::string_view, const char*>> valued{
        {"from", "--from"}, {"screen", "--screen"},      {"clock", "--clock"},
        {"keys", "--keys"}, {"frames", "--frames"},      {"at", "--at"},
        {"tail", nullptr},  {"checksum-frames", nullptr}};
    const std::vector<std::pair<std::string_view, const char*>> flags{
        {"nearest", "--nearest"},
        {"hide-border", "--hide-border"},
        {"unpaced", nullptr},
        {"trace", nullptr},
        {"canvas2d", nullptr}};
    std::vector<std::string> args{"retrace", "--data", "/data"};
    std::optional<std::string> tail;
    const auto control = [](const std::string& t) {
        return std::any_of(t.begin(), t.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        });
    };
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (item.empty()) continue;
        const std::size_t eq = item.find('=');
        const std::string name = percentDecoded(item.substr(0, eq));
        const std::string value =
            eq == std::string_view::npos ? std::string{} : percentDecoded(item.substr(eq + 1));
        // The page refuses these before the program sees them.
        if (control(name) || control(value)) return 0;
        bool known = false;
        for (const auto& [n, option] : valued) {
            if (name != n) continue;
            known = true;
            if (name == "tail") {
                tail = value;
            } else if (name == "checksum-frames") {
                args.insert(args.end(),
                            {"--checksums", "/out/checksums", "--checksum-frames", value});
            } else {
                args.insert(args.end(), {option, value});
            }
        }
        for (const auto& [n, option] : flags) {
            if (name != n) continue;
            known = true;
            if (!value.empty()) return 0;
            if (name == "trace")
                args.insert(args.end(), {"--trace", "/out/trace"});
            else if (option)
                args.emplace_back(option);
        }
        if (!known) return 0;
    }
    if (tail) args.insert(args.end(), {"--", *tail});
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
        {"seek-moment", nullptr, nullptr, 0, nullptr, nullptr, parseMoment},
        {"page-address", nullptr, nullptr, 0, nullptr, nullptr, parsePageAddress},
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
