// Data files that are not what a screen expects to find: whatever stands under the
// name, the run ends by itself, with the demo's own fatal error where the file cannot
// be read at all, and without reading more than the screen asks for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "fuzz/fuzz_targets.h"
#include "tests/support/run_program.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;
using testing::DirectResult;
using testing::kNobody;
using testing::runRetraceAs;
using testing::RunSetup;
using testing::scratchDir;

enum class Hostile { Directory, Pipe, Unreadable, LinkLoop, Sparse1G, DevZero };

struct HostileCase {
    Hostile kind;
    const char* label;
    int status;
    const char* message;  // what standard error says, after the file's name
};

const HostileCase kCases[] = {
    {Hostile::Directory, "Directory", 1, "is a directory, not a file"},
    {Hostile::Pipe, "Pipe", 1, "is a pipe, not a file"},
    {Hostile::Unreadable, "Unreadable", 1, "Permission denied"},
    {Hostile::LinkLoop, "LinkLoop", 1, "Too many levels of symbolic links"},
    {Hostile::Sparse1G, "Sparse1G", 0, nullptr},  // a file of zeros, read where asked
    {Hostile::DevZero, "DevZero", 1, "is a device, not a file"},
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.label;
}

void makeHostile(Hostile kind, const fs::path& path) {
    fs::remove(path);
    switch (kind) {
        case Hostile::Directory:
            fs::create_directory(path);
            break;
        case Hostile::Pipe:
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            break;
        case Hostile::Unreadable:
            std::ofstream(path) << "secret";
            fs::permissions(path, fs::perms::none);
            break;
        case Hostile::LinkLoop:
            fs::create_symlink(path.filename(), path);
            break;
        case Hostile::Sparse1G:
            std::ofstream(path).close();
            fs::resize_file(path, uint64_t{1} << 30);
            break;
        case Hostile::DevZero:
            fs::create_symlink("/dev/zero", path);
            break;
    }
}

class HostileFiles : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFiles, EveryScreenEndsWithTheReason) {
    const HostileCase& c = GetParam();
    RunSetup setup;
    fs::path root = scratchDir(std::string("hostile-") + c.label);
    // Root reads any file: the program runs as nobody, from a copy that nobody may run.
    std::optional<testing::UnprivilegedCopy> copy;
    if (c.kind == Hostile::Unreadable && ::geteuid() == 0) {
        copy.emplace();
        ASSERT_FALSE(copy->root.empty());
        root = copy->root;
        setup.executable = copy->executable;
        setup.user = kNobody;
    }
    int checked = 0;
    for (const auto& target : fuzz::targets()) {
        if (!target.dataFile || !target.screen) continue;
        SCOPED_TRACE(std::string(target.dataFile) + " in " + target.screen);
        const fs::path data = root / (std::string("data-") + target.name);
        fs::create_directories(data);
        for (const auto& entry : fs::directory_iterator(RETRACE_SOURCE_DIR "/data")) {
            if (entry.is_regular_file())
                fs::copy_file(entry.path(), data / entry.path().filename());
        }
        // A model is read only once the recording selects it.
        if (target.companion) std::ofstream(data / target.companion) << target.companionBytes;
        makeHostile(c.kind, data / target.dataFile);
        const DirectResult r =
            runRetraceAs({"--headless", "--clock", "12:00:00.00", "--data", data.string(),
                          "--screen", target.screen, "--frames", "300"},
                         setup, c.label);
        if (r.status == 126) GTEST_SKIP() << "cannot become nobody to make a file unreadable";
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.message) {
            EXPECT_NE(r.err.find(std::string(target.dataFile) + ": " + c.message),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("Hit any key to return to system"), std::string::npos) << r.err;
        }
        // Far below the 1 GB a file read whole would take.
        EXPECT_LT(r.maxRssKb, 256 * 1024);
        ++checked;
    }
    EXPECT_EQ(checked, 8);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileFiles, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.label); });

}  // namespace
}  // namespace retrace
