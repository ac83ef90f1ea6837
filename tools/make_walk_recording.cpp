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
// usage: make_walk_recording MAP.wad ROUTE.txt OUTPUT.rec [--list]
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "display/files.h"
#include "display/host_link.h"
#include "display/pc.h"
#include "display/services.h"
#include "raycaster/map_file.h"
#include "raycaster/movement.h"
#include "raycaster/view.h"
#include "raycaster/walk_state.h"

namespace {

using namespace retrace;

constexpr int kEntries = 98;
constexpr int kMaxBlockedFrames = 6;
constexpr int kLastOverviewFrame = 4759;

struct Step {
    int line = 0;
    std::string text;
};

struct Entry {
    uint8_t hold = 0;
    uint8_t keys = 0;
    int step = -1;  // index into the steps; -1 for the padding
};

int fail(const std::string& message) {
    std::cerr << "make_walk_recording: " << message << "\n";
    return 1;
}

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

    // Compile the steps; the heading is followed here to know which way a turn goes.
    std::vector<Step> steps;
    std::vector<Entry> entries;
    int heading = 90;
    std::string text;
    int lineNumber = 0;
    while (std::getline(routeIn, text)) {
        ++lineNumber;
        const std::string code = text.substr(0, text.find(';'));
        std::istringstream words(code);
        std::string verb;
        if (!(words >> verb)) continue;
        steps.push_back({lineNumber, code.substr(0, code.find_last_not_of(" \t") + 1)});
        const Step& step = steps.back();
        const int index = static_cast<int>(steps.size()) - 1;
        std::string side;
        int value = -1;
        if (verb == "arc" && !(words >> side && (side == "left" || side == "right"))) {
            return fail(where(step) + ": arc needs left or right");
        }
        if (!(words >> value) || value < 0)
            return fail(where(step) + ": needs a number of 0 or more");
        std::string extra;
        if (words >> extra) return fail(where(step) + ": unexpected '" + extra + "'");

        if (verb == "turn") {
            if (value > 360) return fail(where(step) + ": a heading is 0 to 360");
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
            return fail(where(step) + ": unknown step '" + verb + "'");
        }
        if (static_cast<int>(entries.size()) > kEntries) {
            return fail(where(step) + ": the route needs more than 98 entries");
        }
    }
    while (static_cast<int>(entries.size()) < kEntries) entries.push_back({1, 0, -1});

    std::vector<uint8_t> bytes;
    for (const Entry& e : entries) {
        bytes.push_back(e.hold);
        bytes.push_back(e.keys);
    }

    // Replay it as the walk does, on the map itself.
    UnwatchedHost host;
    Pc pc(host, 0.0);
    Services sv(pc, mapPath.parent_path().empty() ? "." : mapPath.parent_path(), "");
    WalkState walk;
    loadMap(sv, walk, mapPath.filename().string());
    buildViewTables(walk);
    openMemoryFile(sv, bytes, kRecordingFile);
    walk.holdFrames = readByte(sv, kRecordingFile);
    walk.keyByte = readByte(sv, kRecordingFile);

    int frame = 0;
    int blocked = 0;
    int lastStep = -2;
    while (true) {
        ++frame;
        readRecordedKeys(sv, walk);
        const int entry = walk.bytesConsumed / 2;
        const int stepIndex = entries[entry].step;
        if (stepIndex != lastStep) {
            if (list && lastStep >= 0) {
                std::cout << "  -> frame " << frame - 1 << " at (" << walk.playerX << ", "
                          << walk.playerY << ") heading " << walk.playerAngle << "\n";
            }
            if (list && stepIndex >= 0)
                std::cout << where(steps[stepIndex]) << " from frame " << frame << "\n";
            lastStep = stepIndex;
        }

        // The same move on an open grid shows what the walls took away. Frames without
        // a step neither count nor break a run of blocked ones.
        const bool stepping = walk.keyState[scan::up] == 1 || walk.keyState[scan::down] == 1;
        WalkState unblocked = walk;
        unblocked.mapCells.fill(0);
        movePlayer(sv, unblocked);
        movePlayer(sv, walk);
        const bool wasBlocked =
            unblocked.playerX != walk.playerX || unblocked.playerY != walk.playerY;
        if (stepping) blocked = wasBlocked ? blocked + 1 : 0;
        if (blocked > kMaxBlockedFrames) {
            const std::string culprit =
                stepIndex >= 0 ? where(steps[stepIndex]) : "the closing pauses";
            return fail(culprit + ": walks into a wall at (" + std::to_string(walk.playerX) + ", " +
                        std::to_string(walk.playerY) + "), frame " + std::to_string(frame));
        }
        if (walk.bytesConsumed == 2 * (kEntries - 1)) break;
    }
    if (list && lastStep >= 0) {
        std::cout << "  -> frame " << frame << " at (" << walk.playerX << ", " << walk.playerY
                  << ") heading " << walk.playerAngle << "\n";
    }
    if (frame <= kLastOverviewFrame) {
        return fail("the walk lasts " + std::to_string(frame) +
                    " frames and ends before the overview's second stretch (to frame " +
                    std::to_string(kLastOverviewFrame) + ")");
    }

    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) return fail(std::string("cannot write ") + argv[3]);
    std::cout << "make_walk_recording: " << entries.size() << " entries, " << frame << " frames\n";
    return 0;
}
