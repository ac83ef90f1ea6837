// Compiles the walk's route into its recording of held keys: 98 entries of two bytes,
// a hold in frames and a keys byte (1 left, 2 right, 4 forward, 8 backward).
//
// The route is a list of steps, one a line, ';' starting a note:
//   turn H          turn to heading H (degrees, 0 east, 90 north) the shorter way,
//                   one degree a frame (left on a tie)
//   walk N          hold forward for N frames
//   back N          hold backward for N frames
//   arc left N      turn left and walk together for N frames (also: arc right N)
//   pause N         stand still for N frames
// A step longer than 255 frames takes several entries. Entries left over after the
// route are one-frame pauses, so the file always holds the 98 entries the walk reads;
// the last of them is the walk's last frame.
//
// The route is then replayed frame by frame through the walk's own reader and
// movement on the map. A route that walks into a wall for more than a few frames, that
// needs more than 98 entries, or that ends before the overview's second stretch is
// over, is refused with the step that caused it.
//
// The replay also casts the view of every 10th frame and prints how often a wall
// fills it: frames in which every column right of the overview (columns 128 to 319)
// shows a strip of the full 200 rows, and frames whose centre column shows a strip of
// 150 rows or more.
//
// usage: make_walk_recording MAP.wad ROUTE.txt OUTPUT.rec [--list]
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pc/host_link.h"
#include "pc/pc.h"
#include "raycaster/map_file.h"
#include "raycaster/movement.h"
#include "raycaster/view.h"
#include "raycaster/walk_state.h"
#include "runtime/files.h"
#include "runtime/services.h"

namespace {

using namespace retrace;

constexpr int kEntries = 98;
constexpr int kMaxBlockedFrames = 6;
constexpr int kLastOverviewFrame = 4759;
constexpr int kSampleEvery = 10;
constexpr int kFirstColumnRightOfOverview = WalkState::kOverviewSize;
constexpr int kCentreColumn = WalkState::kColumns / 2;
constexpr int kTallStrip = 150;

struct Step {
    int line = 0;
    std::string text;
};

struct Entry {
    uint8_t hold = 0;
    uint8_t keys = 0;
    int step = -1;  // index into the steps; -1 for the padding
};

struct Route {
    std::vector<Step> steps;
    std::vector<Entry> entries;
};

// How much of the walk a wall fills, over the frames sampled.
struct Figures {
    int sampled = 0;
    int fullView = 0;    // every column right of the overview a full-height strip
    int tallCentre = 0;  // the centre column's strip kTallStrip rows or more
};

struct Replay {
    int frames = 0;
    Figures figures;
};

// A refusal, as the message the tool prints.
struct Refusal {
    std::string message;
};

std::string where(const Step& s) {
    return "line " + std::to_string(s.line) + " (" + s.text + ")";
}

void addFrames(std::vector<Entry>& entries, int frames, uint8_t keys, int step) {
    while (frames > 0) {
        const int hold = frames > 255 ? 255 : frames;
        entries.push_back({static_cast<uint8_t>(hold), keys, step});
        frames -= hold;
    }
}

// Adds the entries of one step; `heading` follows the turns, to know which way a turn
// goes. Returns a refusal for a malformed step.
std::optional<Refusal> compileStep(const std::string& code, int index, int& heading, Route& route) {
    const Step& step = route.steps[static_cast<std::size_t>(index)];
    std::istringstream words(code);
    std::string verb, side;
    words >> verb;
    int value = -1;
    if (verb == "arc" && !(words >> side && (side == "left" || side == "right")))
        return Refusal{where(step) + ": arc needs left or right"};
    if (!(words >> value) || value < 0)
        return Refusal{where(step) + ": needs a number of 0 or more"};
    std::string extra;
    if (words >> extra) return Refusal{where(step) + ": unexpected '" + extra + "'"};

    std::vector<Entry>& entries = route.entries;
    if (verb == "turn") {
        if (value > 360) return Refusal{where(step) + ": a heading is 0 to 360"};
        const int leftDegrees = ((value - heading) % 360 + 360) % 360;
        if (leftDegrees <= 180) {
            addFrames(entries, leftDegrees, 1, index);
        } else {
            addFrames(entries, 360 - leftDegrees, 2, index);
        }
        heading = value;
    } else if (verb == "walk") {
        addFrames(entries, value, 4, index);
    } else if (verb == "back") {
        addFrames(entries, value, 8, index);
    } else if (verb == "pause") {
        addFrames(entries, value, 0, index);
    } else if (verb == "arc") {
        addFrames(entries, value, side == "left" ? 5 : 6, index);
        heading = ((heading + (side == "left" ? value : -value)) % 360 + 360) % 360;
    } else {
        return Refusal{where(step) + ": unknown step '" + verb + "'"};
    }
    return std::nullopt;
}

// Reads the route and compiles its steps into exactly kEntries entries.
std::optional<Refusal> compileRoute(std::istream& in, Route& route) {
    int heading = 90;
    std::string text;
    int lineNumber = 0;
    while (std::getline(in, text)) {
        ++lineNumber;
        const std::string code = text.substr(0, text.find(';'));
        std::istringstream words(code);
        std::string verb;
        if (!(words >> verb)) continue;
        route.steps.push_back({lineNumber, code.substr(0, code.find_last_not_of(" \t") + 1)});
        const int index = static_cast<int>(route.steps.size()) - 1;
        if (auto refused = compileStep(code, index, heading, route)) return refused;
        if (static_cast<int>(route.entries.size()) > kEntries)
            return Refusal{where(route.steps.back()) + ": the route needs more than 98 entries"};
    }
    while (static_cast<int>(route.entries.size()) < kEntries) route.entries.push_back({1, 0, -1});
    return std::nullopt;
}

std::vector<uint8_t> recordingBytes(const Route& route) {
    std::vector<uint8_t> bytes;
    for (const Entry& e : route.entries) {
        bytes.push_back(e.hold);
        bytes.push_back(e.keys);
    }
    return bytes;
}

void countWallFigures(WalkState& walk, Figures& figures) {
    castRays(walk);
    ++figures.sampled;
    bool full = true;
    for (int n = kFirstColumnRightOfOverview; n < WalkState::kColumns; ++n)
        full = full && walk.wallHeight[static_cast<std::size_t>(n)] == WalkState::kRows;
    figures.fullView += full;
    figures.tallCentre += walk.wallHeight[kCentreColumn] >= kTallStrip;
}

// Moves the player one frame; true when a wall took something of the move away.
bool moveAndSeeIfBlocked(DisplayServices& services, WalkState& walk) {
    // The same move on an open grid shows what the walls took away.
    WalkState unblocked = walk;
    unblocked.mapCells.fill(0);
    movePlayer(services, unblocked);
    movePlayer(services, walk);
    return unblocked.playerX != walk.playerX || unblocked.playerY != walk.playerY;
}

void listPosition(const WalkState& walk, int frame) {
    std::cout << "  -> frame " << frame << " at (" << walk.playerX << ", " << walk.playerY
              << ") heading " << walk.playerAngle << "\n";
}

// Plays the recording as the walk does, on the map itself.
std::optional<Refusal> replay(const std::filesystem::path& mapPath, const Route& route,
                              const std::vector<uint8_t>& bytes, bool list, Replay& result) {
    UnwatchedHost host;
    Pc pc(host, 0.0);
    DisplayServices services(pc, mapPath.parent_path().empty() ? "." : mapPath.parent_path(), "");
    WalkState walk;
    loadMap(services, walk, mapPath.filename().string());
    buildViewTables(walk);
    openMemoryFile(services, bytes, kRecordingFile);
    walk.holdFrames = readByte(services, kRecordingFile);
    walk.keyByte = readByte(services, kRecordingFile);

    int frame = 0;
    int blocked = 0;
    int lastStep = -2;
    while (true) {
        ++frame;
        readRecordedKeys(services, walk);
        const int stepIndex = route.entries[static_cast<std::size_t>(walk.bytesConsumed / 2)].step;
        if (list && stepIndex != lastStep) {
            if (lastStep >= 0) listPosition(walk, frame - 1);
            if (stepIndex >= 0)
                std::cout << where(route.steps[static_cast<std::size_t>(stepIndex)])
                          << " from frame " << frame << "\n";
        }
        lastStep = stepIndex;

        // Frames without a step neither count nor break a run of blocked ones.
        const bool stepping = walk.keyState[scan::up] == 1 || walk.keyState[scan::down] == 1;
        const bool wasBlocked = moveAndSeeIfBlocked(services, walk);
        if (stepping) blocked = wasBlocked ? blocked + 1 : 0;
        if (blocked > kMaxBlockedFrames) {
            const std::string culprit =
                stepIndex >= 0 ? where(route.steps[static_cast<std::size_t>(stepIndex)])
                               : "the closing pauses";
            return Refusal{culprit + ": walks into a wall at (" + std::to_string(walk.playerX) +
                           ", " + std::to_string(walk.playerY) + "), frame " +
                           std::to_string(frame)};
        }
        if (frame % kSampleEvery == 0) countWallFigures(walk, result.figures);
        if (walk.bytesConsumed == 2 * (kEntries - 1)) break;
    }
    if (list && lastStep >= 0) listPosition(walk, frame);
    result.frames = frame;
    if (frame <= kLastOverviewFrame) {
        return Refusal{"the walk lasts " + std::to_string(frame) +
                       " frames and ends before the overview's second stretch (to frame " +
                       std::to_string(kLastOverviewFrame) + ")"};
    }
    return std::nullopt;
}

std::string share(int count, int of) {
    const int tenths = of ? (count * 1000 + of / 2) / of : 0;
    return std::to_string(count) + " of " + std::to_string(of) + " (" +
           std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%)";
}

void printFigures(const Replay& r, std::size_t entries) {
    std::cout << "make_walk_recording: " << entries << " entries, " << r.frames << " frames\n"
              << "  every " << kSampleEvery << "th frame: a wall fills the view right of the "
              << "overview in " << share(r.figures.fullView, r.figures.sampled)
              << ", the centre strip is " << kTallStrip << " rows or more in "
              << share(r.figures.tallCentre, r.figures.sampled) << "\n";
}

int fail(const std::string& message) {
    std::cerr << "make_walk_recording: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "--list")) {
        return fail("usage: make_walk_recording MAP.wad ROUTE.txt OUTPUT.rec [--list]");
    }
    const bool list = argc == 5;
    const std::filesystem::path mapPath = argv[1];
    if (!std::filesystem::exists(mapPath)) return fail("cannot read " + mapPath.string());
    std::ifstream routeIn(argv[2]);
    if (!routeIn) return fail(std::string("cannot read ") + argv[2]);

    Route route;
    if (auto refused = compileRoute(routeIn, route)) return fail(refused->message);
    const std::vector<uint8_t> bytes = recordingBytes(route);
    Replay result;
    if (auto refused = replay(mapPath, route, bytes, list, result)) return fail(refused->message);

    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) return fail(std::string("cannot write ") + argv[3]);
    printFigures(result, route.entries.size());
    return 0;
}
