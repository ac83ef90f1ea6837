// Every input the fuzzers found a fault with is kept under fuzz/regressions/TARGET/
// and runs here, with the seed corpus, on every test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "fuzz/fuzz_targets.h"

namespace retrace {
namespace {

TEST(FuzzRegressions, KeptInputsRunCleanly) {
    int inputs = 0;
    for (const auto& target : fuzz::targets()) {
        for (const char* kind : {"regressions", "seeds"}) {
            const auto dir =
                std::filesystem::path(RETRACE_SOURCE_DIR) / "fuzz" / kind / target.name;
            if (!std::filesystem::is_directory(dir)) continue;
            for (const auto& entry : std::filesystem::directory_iterator(dir)) {
                std::ifstream in(entry.path(), std::ios::binary);
                const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                                 std::istreambuf_iterator<char>()};
                SCOPED_TRACE(entry.path().string());
                EXPECT_EQ(target.run(target, bytes.data(), bytes.size()), 0);
                ++inputs;
            }
        }
    }
    RecordProperty("inputs", inputs);
}

// Each data file grown past what its screen reads, as the fuzzers' grown seeds are: the
// reader takes the file in blocks, and the bytes beyond the screen's reach stay unread.
TEST(FuzzRegressions, DataFilesGrownPastWhatTheScreensRead) {
    for (const auto& target : fuzz::targets()) {
        if (!target.dataFile) continue;
        std::ifstream in(std::filesystem::path(RETRACE_SOURCE_DIR) / "data" / target.dataFile,
                         std::ios::binary);
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
        std::vector<uint8_t> grown = file;
        grown.insert(grown.end(), file.begin(), file.end());
        grown.resize(std::min<std::size_t>(grown.size() + 9000, 69000), 0xFF);
        SCOPED_TRACE(target.name);
        EXPECT_EQ(target.run(target, grown.data(), grown.size()), 0);
    }
}

// The build and fuzz/run-fuzzers make one fuzzer for each name of fuzz/targets.cmake:
// a target missing there is never fuzzed, and a seed named there must be its data file.
TEST(FuzzRegressions, TargetListMatchesTheTable) {
    std::ifstream in(std::filesystem::path(RETRACE_SOURCE_DIR) / "fuzz" / "targets.cmake");
    const std::regex entry(R"(^\s+([a-z][a-z-]*)\s*(?:#\s*seed:\s*(\S+))?\s*$)");
    std::set<std::string> listed;
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (!std::regex_match(line, m, entry)) continue;
        listed.insert(m[1]);
        const fuzz::Target* target = fuzz::findTarget(m[1]);
        ASSERT_NE(target, nullptr) << m[1] << " is listed but has no target";
        EXPECT_EQ(m[2].matched ? m[2].str() : "", target->dataFile ? target->dataFile : "") << m[1];
    }
    for (const auto& target : fuzz::targets())
        EXPECT_TRUE(listed.count(target.name)) << target.name;
}

}  // namespace
}  // namespace retrace
