// Compiles the 3D show's score into its recorded command file: exactly 2223 pairs of
// two bytes, a hold in frames and a command character.
//
// The score has one entry a line; ';' starts a note:
//   WORD [FRAMES]   the command named WORD held for FRAMES frames (default 1); a hold
//                   over 255 frames takes several pairs
//   repeat N        the entries up to the matching "end", N times over
//   at pair N       a landmark: the next pair must be pair N (1 is the first), so the
//                   score says where the show's unpaced stretches begin and end
// The words and their command characters:
//   cubes s, spheres d, tori f, wave g, teapot h, cow j (select an object)
//   fewer ,  more .  (one shape less, and a clear of the screen; one shape more)
//   left k, right l, below u, above y, behind m (place the object, at rest)
//   push-down a, push-up q, push-left o, push-right p, push-away -, push-near =
//   spin-y- 4, spin-y+ 6, spin-x- 8, spin-x+ 2, spin-z- 7, spin-z+ 9, unspin z
//   dots w, fill e, wait (no command)
//
// The score is then played through the show's own commands and motion, frame by frame,
// without drawing. It is refused, naming the line, when it gives more or fewer than
// 2223 pairs, misses a landmark, or sends the object more than 20000 units away (where
// the depth shading would overflow).
//
// usage: make_show_recording SCORE.txt OUTPUT.001 [--list]
//   --list prints each entry with its first pair and frame, whether that frame waits
//   for the retrace, and the object's point count and position as the entry ends.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "object3d/object_show.h"
#include "object3d/renderer.h"
#include "object3d/transform.h"
#include "pc/host_link.h"
#include "pc/pc.h"
#include "runtime/services.h"
#include "state/show_state.h"

namespace {

using namespace retrace;

constexpr int kPairs = kShowRecordingBytes / 2;
constexpr float kFarthest = 20000;

const std::map<std::string, char> kWords = {
    {"cubes", 's'},      {"spheres", 'd'},   {"tori", 'f'},      {"wave", 'g'},
    {"teapot", 'h'},     {"cow", 'j'},       {"fewer", ','},     {"more", '.'},
    {"left", 'k'},       {"right", 'l'},     {"below", 'u'},     {"above", 'y'},
    {"behind", 'm'},     {"push-down", 'a'}, {"push-up", 'q'},   {"push-left", 'o'},
    {"push-right", 'p'}, {"push-away", '-'}, {"push-near", '='}, {"spin-y-", '4'},
    {"spin-y+", '6'},    {"spin-x-", '8'},   {"spin-x+", '2'},   {"spin-z-", '7'},
    {"spin-z+", '9'},    {"unspin", 'z'},    {"dots", 'w'},      {"fill", 'e'},
    {"wait", '\0'}};

struct Line {
    int number = 0;
    std::string text;
};

struct Pair {
    uint8_t hold = 0;
    uint8_t key = 0;
    int line = 0;  // index into the lines
};

int fail(const std::string& message) {
    std::cerr << "make_show_recording: " << message << "\n";
    return 1;
}

std::string where(const Line& l) {
    return "line " + std::to_string(l.number) + " (" + l.text + ")";
}

std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

struct Compiler {
    std::vector<Line> lines;
    std::vector<Pair> pairs;
    std::string error;

    // Compiles lines [from, to) once; returns false with `error` set.
    bool compile(std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const Line& l = lines[i];
            std::istringstream words(l.text);
            std::string word;
            words >> word;
            if (word == "repeat") {
                int times = 0;
                if (!(words >> times) || times < 1)
                    return failAt(l, "repeat needs a count of 1 or more");
                std::size_t end = i + 1;
                for (int depth = 1; end < to; ++end) {
                    std::istringstream w(lines[end].text);
                    std::string first;
                    w >> first;
                    if (first == "repeat") ++depth;
                    if (first == "end" && --depth == 0) break;
                }
                if (end >= to) return failAt(l, "repeat without its end");
                for (int t = 0; t < times; ++t) {
                    if (!compile(i + 1, end)) return false;
                }
                i = end;
            } else if (word == "end") {
                return failAt(l, "end without its repeat");
            } else if (word == "at") {
                std::string pairWord;
                int n = 0;
                if (!(words >> pairWord >> n) || pairWord != "pair")
                    return failAt(l, "write at pair N");
                const int next = static_cast<int>(pairs.size()) + 1;
                if (next != n) {
                    return failAt(l, "the next pair is pair " + std::to_string(next) + ", not " +
                                         std::to_string(n));
                }
            } else {
                const auto found = kWords.find(word);
                if (found == kWords.end()) return failAt(l, "unknown command '" + word + "'");
                int frames = 1;
                if (!(words >> frames)) {
                    if (!words.eof()) return failAt(l, "the hold must be a number of frames");
                    frames = 1;
                }
                if (frames < 1) return failAt(l, "a hold is at least one frame");
                std::string extra;
                if (words >> extra) return failAt(l, "unexpected '" + extra + "'");
                while (frames > 0) {
                    const int hold = frames > 255 ? 255 : frames;
                    pairs.push_back({static_cast<uint8_t>(hold),
                                     static_cast<uint8_t>(found->second), static_cast<int>(i)});
                    if (static_cast<int>(pairs.size()) > kPairs)
                        return failAt(
                            l, "the score needs more than " + std::to_string(kPairs) + " pairs");
                    frames -= hold;
                }
            }
        }
        return true;
    }

    bool failAt(const Line& l, const std::string& message) {
        error = where(l) + ": " + message;
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || (argc == 4 && std::string(argv[3]) != "--list"))
        return fail("usage: make_show_recording SCORE.txt OUTPUT.001 [--list]");
    const bool list = argc == 4;
    std::ifstream in(argv[1]);
    if (!in) return fail(std::string("cannot read ") + argv[1]);

    Compiler c;
    std::string raw;
    for (int number = 1; std::getline(in, raw); ++number) {
        const std::string text = trim(raw.substr(0, raw.find(';')));
        if (!text.empty()) c.lines.push_back({number, text});
    }
    if (c.lines.empty()) return fail("the score is empty");
    if (!c.compile(0, c.lines.size())) return fail(c.error);
    if (static_cast<int>(c.pairs.size()) < kPairs) {
        return fail(where(c.lines.back()) + ": the score ends after " +
                    std::to_string(c.pairs.size()) + " pairs; a showing reads exactly " +
                    std::to_string(kPairs));
    }

    // Play it through the show's own commands and motion. The models are loaded from
    // the output's directory, where the show will find them.
    UnwatchedHost host;
    Pc pc(host, 0.0);
    DisplayServices services(pc, std::filesystem::path(argv[2]).parent_path(), "");
    auto show = std::make_unique<ObjectShowState>();
    ObjectShowState& s = *show;
    startMotion(s);
    long frame = 1;
    for (std::size_t n = 0; n < c.pairs.size(); ++n) {
        const Pair& p = c.pairs[n];
        const Line& l = c.lines[p.line];
        // The show ends in the frame that reads the last pair, whatever its hold.
        const int holds = n + 1 == c.pairs.size() ? 1 : p.hold > 1 ? p.hold : 1;
        const bool first = n == 0 || c.pairs[n - 1].line != p.line;
        if (list && first) {
            std::cout << std::setw(5) << n + 1 << std::setw(7) << frame << "  "
                      << (isUnpacedStretch(static_cast<int16_t>(2 * (n + 1))) ? "fast " : "     ");
        }
        for (int f = 0; f < holds; ++f) {
            if (p.key != 0 && p.key != 'x' && p.key != 'X') runShowCommand(services, s, p.key);
            moveObject(s);
        }
        frame += holds;
        if (std::fabs(s.posX) > kFarthest || std::fabs(s.posY) > kFarthest ||
            std::fabs(s.posZ) > kFarthest) {
            return fail(where(l) + ": sends the object more than 20000 units away");
        }
        const bool last = n + 1 == c.pairs.size() || c.pairs[n + 1].line != p.line;
        if (list && last) {
            std::cout << "id " << s.objectId << std::setw(6) << s.pointCount << "  pos "
                      << std::fixed << std::setprecision(0) << s.posX << "," << s.posY << ","
                      << s.posZ << "  " << where(l) << "\n";
        }
    }

    std::ofstream out(argv[2], std::ios::binary);
    for (const Pair& p : c.pairs) out.put(static_cast<char>(p.hold)).put(static_cast<char>(p.key));
    if (!out) return fail(std::string("cannot write ") + argv[2]);
    std::cout << "make_show_recording: " << kPairs << " pairs, " << frame - 1
              << " frames of the show\n";
    return 0;
}
