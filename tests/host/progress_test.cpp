// The progress line: its estimate of the run, and on a terminal, the line itself,
// erased before anything else is written there; never on a non-terminal or with
// --quiet.
#include "host/progress.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <numeric>
#include <regex>

#include "host/screen_names.h"
#include "tests/support/run_program.h"

namespace retrace::host {
namespace {

uint64_t walkFrames() {
    return screens().back().frames;
}

uint64_t wholeSequence() {
    uint64_t total = 0;
    for (const auto& s : sequenceStretches()) total += s.frames;
    return total;
}

TEST(Progress, TheRunsLengthFromTheScreensItPlays) {
    const struct {
        const char* only;
        const char* from;
        bool hidden;
        std::optional<uint64_t> maxFrames;
        uint64_t total;
    } cases[] = {
        {"", "", false, std::nullopt, wholeSequence()},
        {"", "", false, 100, 100},
        {"", "", false, 1'000'000, wholeSequence()},
        {"", "runMapWalk", false, std::nullopt, walkFrames() + 255},  // and the final fade
        {"runMapWalk", "", false, std::nullopt, walkFrames()},
        {"drawWavyCaption", "", false, std::nullopt, 140},  // held for its wait
        {"", "", true, std::nullopt, 0},                    // the hidden part: unknown
        {"runHiddenPart", "", false, 500, 500},
    };
    for (const auto& c : cases) {
        const ProgressSink p(c.only, c.from, c.hidden, c.maxFrames);
        EXPECT_EQ(p.totalFrames(), c.total) << c.only << c.from;
    }
}

// A skipped screen moves the line on at once; one that runs long holds it.
TEST(Progress, ThePositionIsTheStretchesPassedAndTheCurrentOne) {
    ProgressSink p("", "", false, std::nullopt);
    p.screenEntered("drawLineArtTitle", 0);
    EXPECT_EQ(p.framesDone(100), 100u);
    p.screenEntered("drawLineArtTitle", 150);  // the first pass skipped
    EXPECT_EQ(p.framesDone(150), 1030u);
    EXPECT_EQ(p.framesDone(150 + 5000), 1030u + 890u);  // the second, long past its estimate
    const std::string line = p.line(150, 2.14, 1.0);
    EXPECT_NE(line.find("drawLineArtTitle"), std::string::npos) << line;
    EXPECT_NE(line.find("  2%  frame    150 of " + std::to_string(wholeSequence())),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("0:02.1  at 2.1x"), std::string::npos) << line;
    EXPECT_NE(line.find(" left"), std::string::npos) << line;
}

// The program on a pseudo-terminal: everything it writes there, standard output and
// standard error together, as a terminal would show it.
std::string onTerminal(const std::string& arguments) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        setenv("TERM", "xterm", 1);
        const std::string command = std::string("exec '") + RETRACE_EXECUTABLE + "' " + arguments;
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    close(master);
    waitpid(pid, nullptr, 0);
    return out;
}

TEST(Progress, OnATerminalItIsErasedBeforeAnythingElseIsWritten) {
    // A trace on the same terminal; the first update comes with the first frame.
    const std::string out =
        onTerminal("--headless --clock 12:00:00.00 --from zoom --frames 14000 --trace -");
    EXPECT_NE(out.find("%  frame "), std::string::npos) << out;
    EXPECT_NE(out.find(" of 14000"), std::string::npos) << out;
    // Every trace line starts a line of its own: after a newline, or after the
    // progress line's erasure.
    for (std::size_t at = out.find("{\"frame\""); at != std::string::npos;
         at = out.find("{\"frame\"", at + 1)) {
        const bool fresh =
            at == 0 || out[at - 1] == '\n' || (at >= 4 && out.compare(at - 4, 4, "\r\033[K") == 0);
        EXPECT_TRUE(fresh) << out.substr(at >= 80 ? at - 80 : 0, 120);
    }
    // The last thing left on the terminal is no progress line.
    const auto lastErase = out.rfind("\033[K");
    ASSERT_NE(lastErase, std::string::npos);
    EXPECT_EQ(out.find("%  frame", lastErase), std::string::npos);

    EXPECT_EQ(onTerminal("--headless --quiet --frames 600 --trace -").find("\033[K"),
              std::string::npos);
    EXPECT_EQ(testing::runRetrace("--headless --frames 600").err, "");  // not a terminal
}

}  // namespace
}  // namespace retrace::host
