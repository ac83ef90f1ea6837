// Every input the fuzzers found a fault with is kept under fuzz/regressions/TARGET/
// and runs here, with the seed corpus, on every test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/fuzz_targets.h"

namespace retrace {
namespace {

TEST(FuzzRegressions, KeptInputsRunCleanly) {
    int inputs = 0;
    for (const auto& target : fuzz::targets()) {
        for (const char* kind : {"regressions", "seeds"}) {
            const auto dir = std::filesystem::path(RETRACE_SOURCE_DIR) / "fuzz" / kind / target.name;
            if (!std::filesystem::is_directory(dir)) continue;
            for (const auto& entry : std::filesystem::directory_iterator(dir)) {
                std::ifstream in(entry.path(), std::ios::binary);
                const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                SCOPED_TRACE(entry.path().string());
                EXPECT_EQ(target.run(target, bytes.data(), bytes.size()), 0);
                ++inputs;
            }
        }
    }
    RecordProperty("inputs", inputs);
}

}  // namespace
}  // namespace retrace
