// Replay regression: headless runs with a fixed clock and key script, checksummed at
// chosen moments, against the committed checksums. A failure names the screen and the
// frame that drifted. RETRACE_REGENERATE_REPLAY=1 rewrites the committed file instead
// (make replay-golden).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "tests/support/run_program.h"

namespace retrace {
namespace {

using testing::readFile;
using testing::runRetrace;
using testing::scratchDir;

const std::string kReplayDir = RETRACE_SOURCE_DIR "/tests/replay";

std::vector<std::pair<std::string, std::string>> replayRuns() {
    std::vector<std::pair<std::string, std::string>> runs;
    std::ifstream in(kReplayDir + "/runs.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto tab = line.find('\t');
        if (tab != std::string::npos) runs.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return runs;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string l;
    while (std::getline(ss, l)) out.push_back(l);
    return out;
}

TEST(Replay, ChecksumsMatchTheCommittedFile) {
    std::string produced;
    for (const auto& [name, args] : replayRuns()) {
        const auto dir = scratchDir("replay-" + name);
        const auto r = runRetrace(
            "--headless --checksums '" + (dir / "sums").string() + "' " + args, "replay-" + name);
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        for (const auto& l : lines(readFile(dir / "sums"))) produced += name + " " + l + "\n";
    }
    const std::string golden = kReplayDir + "/checksums.txt";
    if (std::getenv("RETRACE_REGENERATE_REPLAY")) {
        std::ofstream(golden) << produced;
        GTEST_SKIP() << "rewrote " << golden;
    }
    const auto expected = lines(readFile(golden));
    const auto got = lines(produced);
    std::map<std::string, std::string> byMoment;  // "run label" -> line
    for (const auto& l : got) byMoment[l.substr(0, l.find(' ', l.find(' ') + 1))] = l;
    for (const auto& e : expected) {
        const std::string moment = e.substr(0, e.find(' ', e.find(' ') + 1));
        auto it = byMoment.find(moment);
        if (it == byMoment.end()) {
            ADD_FAILURE() << "no checksum at " << moment << " (the screen did not reach it)";
        } else if (it->second != e) {
            ADD_FAILURE() << "drifted at " << moment << ":\n  expected " << e << "\n  got      "
                          << it->second;
        }
    }
    EXPECT_EQ(got.size(), expected.size()) << "moments checksummed differ from the committed file";
    if (HasFailure()) {
        std::cerr
            << "If the change of picture is meant, rewrite the file with: make replay-golden\n";
    }
}

}  // namespace
}  // namespace retrace
