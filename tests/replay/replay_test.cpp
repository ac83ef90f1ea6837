// Replay regression: headless runs with a fixed clock and key script, each checked
// against its committed files: NAME.trace, the whole event trace, line by line, and
// NAME.sums, the checksums (video memory, DAC, the scanned-out picture) at chosen
// moments. Every moment is checked against the trace, so no line carries the name of a
// screen that was not on. A failure names the first frame that moved and the screen
// around it. RETRACE_REGENERATE_REPLAY=1 rewrites the committed files instead (make
// replay-golden).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tests/support/run_program.h"
#include "tests/support/trace.h"

namespace retrace {
namespace {

using testing::onAtFrame;
using testing::parseTrace;
using testing::readFile;
using testing::runRetrace;
using testing::scratchDir;
using testing::TraceEvent;

const std::string kReplayDir = RETRACE_SOURCE_DIR "/tests/replay";

struct ReplayRun {
    std::string name;
    std::string args;
};

void PrintTo(const ReplayRun& run, std::ostream* os) {
    *os << run.name;
}

std::vector<ReplayRun> replayRuns() {
    std::vector<ReplayRun> runs;
    std::ifstream in(kReplayDir + "/runs.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto tab = line.find('\t');
        if (tab != std::string::npos) runs.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return runs;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);) out.push_back(l);
    return out;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    for (std::string w; ss >> w;) out.push_back(w);
    return out;
}

// What was on at the end of frame `frame`, for a message.
std::string around(const std::vector<TraceEvent>& trace, uint64_t frame) {
    const std::string on = onAtFrame(trace, frame);
    return on.empty() ? "before the first screen" : "during " + on;
}

// Where a checksum line's label says it falls, checked against the trace: the moment's
// screen (or the gap after it) is on at its frame, at the offset the label gives.
std::string momentLie(const std::vector<TraceEvent>& trace, const std::string& label,
                      uint64_t frame) {
    if (label == "end") {
        if (trace.empty() || trace.back().event != "end" || trace.back().frame != frame) {
            return "the end line is not at the trace's end";
        }
        return {};
    }
    const auto plus = label.rfind('+');
    if (plus == std::string::npos) return {};  // a plain frame number
    const std::string where = label.substr(0, plus);
    const uint64_t offset = std::stoull(label.substr(plus + 1));
    const bool after = where.rfind("after-", 0) == 0;
    const std::string screen = after ? where.substr(6) : where;
    const std::string on = onAtFrame(trace, frame);
    if (on != where) return "frame " + std::to_string(frame) + " is " + around(trace, frame);
    for (const auto& e : trace) {
        if (e.screen == screen && e.event == (after ? "leave" : "enter")) {
            if (e.frame + offset != frame)
                return "the trace puts it at " + std::to_string(e.frame + offset);
            return {};
        }
    }
    return "the trace has no " + screen;
}

class Replay : public ::testing::TestWithParam<ReplayRun> {};

TEST_P(Replay, TraceAndChecksumsMatchTheCommittedFiles) {
    const ReplayRun& run = GetParam();
    const auto dir = scratchDir("replay-" + run.name);
    const auto r = runRetrace("--headless --checksums '" + (dir / "sums").string() + "' --trace '" +
                                  (dir / "trace").string() + "' " + run.args,
                              "replay-" + run.name);
    const std::string traceText = readFile(dir / "trace");
    const std::string sumsText = readFile(dir / "sums");
    const std::string goldenTrace = kReplayDir + "/" + run.name + ".trace";
    const std::string goldenSums = kReplayDir + "/" + run.name + ".sums";
    if (std::getenv("RETRACE_REGENERATE_REPLAY")) {
        ASSERT_EQ(r.status, 0) << run.name << ": " << r.err;  // never from a failed run
        std::ofstream(goldenTrace) << traceText;
        std::ofstream(goldenSums) << sumsText;
        GTEST_SKIP() << "rewrote " << goldenTrace << " and " << goldenSums;
    }

    // The trace: the first line that moved, and what was on in the frames before it
    // (the span that got longer or shorter).
    const auto traceGot = lines(traceText);
    const auto traceWant = lines(readFile(goldenTrace));
    const auto goldenEvents = parseTrace(readFile(goldenTrace));
    for (std::size_t i = 0; i < std::max(traceGot.size(), traceWant.size()); ++i) {
        const std::string g = i < traceGot.size() ? traceGot[i] : "(nothing)";
        const std::string e = i < traceWant.size() ? traceWant[i] : "(nothing)";
        if (g == e) continue;
        const uint64_t frame = i < goldenEvents.size() ? goldenEvents[i].frame : 0;
        ADD_FAILURE() << run.name << ": the trace moved at line " << i + 1 << ", "
                      << around(goldenEvents, frame) << ":\n  expected " << e << "\n  got      "
                      << g;
        break;
    }

    // A moment that is not where it says, or is never reached, fails the run.
    EXPECT_EQ(r.status, 0) << run.name << ": " << r.err;

    // Every line's moment is where its label says, by the trace of the same run.
    const auto trace = parseTrace(traceText);
    const auto got = lines(sumsText);
    for (const auto& line : got) {
        const auto w = words(line);
        ASSERT_GE(w.size(), 2u) << line;
        if (auto lie = momentLie(trace, w[0], std::stoull(w[1])); !lie.empty()) {
            ADD_FAILURE() << run.name << ": " << w[0] << " is not where it says: " << lie;
        }
    }

    // The checksums: each moment that drifted, and which of its hashes moved.
    // A moved wait shifts every later moment: the first few say enough.
    const auto want = lines(readFile(goldenSums));
    int drifted = 0;
    for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        const std::string g = i < got.size() ? got[i] : "(nothing)";
        const std::string e = i < want.size() ? want[i] : "(nothing)";
        if (g == e) continue;
        if (++drifted > 4) continue;
        const auto gw = words(g), ew = words(e);
        std::string moved;
        for (std::size_t k = 0; k < std::min(gw.size(), ew.size()); ++k) {
            if (gw[k] != ew[k]) moved += k == 1 ? " frame" : " " + ew[k].substr(0, ew[k].find('='));
        }
        ADD_FAILURE() << run.name << ": drifted at "
                      << (ew.size() >= 2 ? ew[0] + ", frame " + ew[1] : g) << " (moved:" << moved
                      << "):\n  expected " << e << "\n  got      " << g;
    }
    if (drifted > 4) {
        ADD_FAILURE() << run.name << ": and " << drifted - 4 << " more moments drifted";
    }
    if (HasFailure()) {
        std::cerr << "If the change is meant, rewrite the files with: make replay-golden, and "
                     "commit them on their own\n";
    }
}

std::string runName(const ::testing::TestParamInfo<ReplayRun>& run) {
    return run.param.name;
}

INSTANTIATE_TEST_SUITE_P(Runs, Replay, ::testing::ValuesIn(replayRuns()), runName);

}  // namespace
}  // namespace retrace
