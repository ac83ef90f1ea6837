// The command line, the trace, the dumps and the exit statuses, through the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "tests/support/run_program.h"

namespace retrace {
namespace {

using testing::readFile;
using testing::runRetrace;
using testing::scratchDir;

TEST(CommandLine, BadInputExitsTwoAndNamesTheCulprit) {
    const struct {
        const char* args;
        const char* culprit;
    } cases[] = {
        {"--headless --bogus", "--bogus"},
        {"--headless --keys 10:nosuchkey", "nosuchkey'; the keys are esc, escape, enter"},
        {"--headless --keys nowhere+5:esc", "nowhere"},
        {"--headless --keys 10", "10"},
        {"--headless --data /nonexistent-retrace-data", "/nonexistent-retrace-data"},
        {"--headless --clock 25:00:00.00", "25:00:00.00"},
        {"--headless --frames many", "many"},
        {"--headless --aspect 16:9", "16:9"},
        {"--headless --screen runNothing", "runNothing"},
        {"--headless --dump-frames 5-2", "5-2"},
        {"--headless --trace", "--trace"},
        // A value option does not take the next option as its value.
        {"--headless --trace --headless",
         "--trace needs a value: FILE, not the option '--headless'"},
        {"--headless --keys --frames 5", "--keys needs a value: SCRIPT, not the option '--frames'"},
        // Every screen name is checked alike, and an unknown one lists the valid ones.
        {"--headless --checksums x --checksum-frames runNope+5",
         "--checksum-frames: unknown screen 'runNope'; the screens are: runHiddenPart"},
        {"--headless --from runNope", "unknown screen 'runNope'; the screens are: runHiddenPart"},
        // Options that mean nothing without another.
        {"--headless --dump-png out", "--dump-png needs --dump-frames LIST"},
        {"--headless --dump-raw out", "--dump-raw needs --dump-frames LIST"},
        {"--headless --dump-frames 5", "--dump-frames needs --dump-raw DIR or --dump-png DIR"},
        {"--headless --checksums out", "--checksums needs --checksum-frames LIST"},
        {"--headless --checksum-frames 5", "--checksum-frames needs --checksums FILE"},
        {"--headless --frames 0", "--frames: 0: a run has at least 1 frame"},
        // Choices that exclude each other.
        {"--headless --screen sphere --from zoom", "--screen and --from both say"},
        {"--headless --screen sphere -copper",
         "--screen chooses the screen, and so does the "
         "command tail '-copper'"},
        {"--headless --from zoom x", "--from chooses the screen, and so does the command tail 'x'"},
    };
    const auto dir = scratchDir("bad-input");
    for (const auto& c : cases) {
        const auto r = runRetrace(c.args, "bad", dir);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.culprit), std::string::npos) << c.args << ": " << r.err;
        EXPECT_TRUE(std::filesystem::is_empty(dir)) << c.args << ": nothing written";
    }
}

// What the command line will not take, and the requests that a run leaves unmet: each
// said in words, with the exit status; the data folder's missing files said before the
// run, which then plays.
TEST(CommandLine, RefusalsAndEndOfRunNotes) {
    const auto dir = scratchDir("refusals");
    const auto empty = dir / "empty-data";
    std::filesystem::create_directories(empty);
    const std::string out = (dir / "out").string();
    const struct {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        // Near misses.
        {"--copper", 2,
         "unknown option '--copper'; did you mean -copper (the hidden part's command tail) or "
         "--screen copper?"},
        {"--screne sphere", 2, "unknown option '--screne'; did you mean --screen?"},
        {"---", 2, "unknown option '---'"},
        {"--sphere", 2, "did you mean --screen sphere?"},
        // A value given twice.
        {"--headless --frames 5 --frames 6", 2,
         "--frames is given twice ('5', then '6'): give it once"},
        {"--headless --keys 5:x --keys=6:y", 2, "--keys is given twice ('5:x', then '6:y')"},
        // Companions without their main option, and contradictions.
        {"--headless --video-preset fast", 2,
         "--video-preset says how to record: it needs --video FILE"},
        {"--headless --video-lossless", 2,
         "--video-lossless says how to record: it needs --video FILE"},
        {"--headless --video-constant-rate", 2,
         "--video-constant-rate says how to record: it needs --video FILE"},
        {"--headless --aspect 4:3", 2,
         "--aspect shapes the --dump-png pictures: it needs --dump-png DIR"},
        {"--headless --fullscreen", 2,
         "--fullscreen is for the window, and --headless runs without one"},
        {"--contact-sheet '" + out + "' --fullscreen", 2,
         "--fullscreen is for the window, and --contact-sheet runs without one"},
        {"--headless --nearest", 2,
         "--nearest changes how pictures are scaled: with --headless it needs --video, "
         "--contact-sheet or --dump-png with --aspect 4:3"},
        {"--headless --hide-border --dump-frames 5 --dump-png '" + out + "'", 2,
         "--hide-border changes how pictures are scaled"},
        {"--headless --xray --dump-frames 5 --dump-raw '" + out + "'", 2,
         "--xray puts the x-ray view beside the pictures: with --headless it needs --video, "
         "--contact-sheet or --dump-png"},
        {"--headless --video '" + out + ".y4m' --video-preset slow", 2,
         "--video-preset is the H.264 encoder's, which a .y4m video does not use"},
        {"--headless --video '" + out + ".webm' --video-constant-rate", 2,
         "--video-constant-rate: a .webm video has every frame already"},
        {"--headless --video-preset placebo --video x.mp4", 2, "unknown preset 'placebo'"},
        // Frames that never come.
        {"--headless --dump-frames 0 --dump-raw '" + out + "'", 2,
         "--dump-frames: '0': frames count from 1"},
        {"--headless --dump-frames 'every 0' --dump-raw '" + out + "'", 2, "every 0 frames"},
        {"--headless --frames 20 --dump-frames 10,99999 --dump-raw '" + out + "'", 2,
         "--dump-frames: never reached: 99999 (the run ended after frame 20)"},
        {"--headless --frames 20 --dump-frames '15-30 every 5' --dump-raw '" + out + "'", 2,
         "--dump-frames: never reached: 25-30 every 5 (the run ended after frame 20)"},
        {"--headless --frames 30 --checksums '" + (dir / "sums").string() +
             "' --checksum-frames 20-40",
         2, "--checksum-frames: never reached: 31-40"},
        // Keys that never go down: at a frame after the end, or in a screen's third run
        // when the title runs twice.
        {"--headless --frames 10 --keys 50:x", 2,
         "--keys: never reached: 50:x (the run ended after frame 10)"},
        {"--headless --frames 1900 --keys 'title#3+5:esc'", 2,
         "--keys: never reached: title#3+5:esc (the run ended after frame 1900)"},
        // A data folder without the demo's files: told, and played as the demo plays it.
        {"--headless --frames 3 --data '" + empty.string() + "'", 0,
         "data folder '" + empty.string() +
             "' lacks fonts16.fnt, sphrprec.dat, qbinside.spr, hiteapot.3do, cow.3do, "
             "3drec.001, wolfmap0.wad, 3rdrec.rec (missing or empty): the screens that read "
             "them show blank, as the demo does\n"},
    };
    for (const auto& c : cases) {
        const auto r = runRetrace(c.args, "refusal");
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
    }
    // -v and -V are the version, not the demo's command tail.
    for (const char* v : {"-v", "-V"}) {
        const auto r = runRetrace(v);
        EXPECT_EQ(r.status, 0) << v;
        EXPECT_EQ(r.out.rfind("retrace 1.0.0\ndata: ", 0), 0u) << r.out;
    }
}

// The frame lists of the dumps and of the checksums: ranges and steps, one grammar.
TEST(CommandLine, FrameListsTakeRangesAndSteps) {
    const auto dir = scratchDir("frame-lists");
    const auto r = runRetrace(
        "--headless --clock 12:00:00.00 --frames 30 --dump-frames 'every 10' "
        "--dump-raw '" +
        (dir / "raw").string() + "' --checksums '" + (dir / "sums").string() +
        "' --checksum-frames '1-3,25-30 every 5'");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> dumped;
    for (const auto& e : std::filesystem::directory_iterator(dir / "raw"))
        dumped.push_back(e.path().filename().string());
    std::sort(dumped.begin(), dumped.end());
    EXPECT_EQ(dumped, (std::vector<std::string>{"frame-000010.raw", "frame-000020.raw",
                                                "frame-000030.raw"}));
    std::istringstream sums(readFile(dir / "sums"));
    std::vector<std::string> labels;
    for (std::string line; std::getline(sums, line);)
        labels.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "3", "25", "30"}));
}

// A run with no viewer ends by itself: the keys of an unattended run get past every
// screen that waits for them, and a run that would never end is given up.
TEST(CommandLine, UnattendedRunsEndByThemselves) {
    const auto dir = scratchDir("unattended");
    const std::string sheet = (dir / "sheet.png").string();
    const struct {
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        {"--headless --screen runAnyKeyScreen", 0, ""},
        {"--headless -copper", 0, ""},
        {"--contact-sheet '" + sheet + "' -copper", 0, "contact sheet of 1 screens written"},
        {"--contact-sheet '" + sheet + "' --screen runHiddenPart", 0, "written"},
        // Keys of the user's that do not help: the run passes its limit and says so.
        {"--headless --screen runAnyKeyScreen --keys runMapWalk+1:x", 2,
         "the run passed 250000 frames without ending (runAnyKeyScreen is on)"},
    };
    for (const auto& c : cases) {
        const auto r = runRetrace("--clock 12:00:00.00 --trace - " + c.args, "unattended");
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_NE(r.out.find("\"event\":\"end\",\"status\":" + std::to_string(c.status)),
                  std::string::npos)
            << c.args;
    }
}

TEST(CommandLine, HelpListsEveryOptionAndHostKey) {
    const auto r = runRetrace("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* word :
         {"--headless", "--data", "--clock", "--keys", "--frames", "--trace", "--dump-frames",
          "--dump-raw", "--dump-png", "--screen", "--from", "--video", "--help", "--version", "F12",
          "Pause", "F11", "Alt+Enter"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
    EXPECT_NE(r.out.find("runMapWalk         walk"), std::string::npos) << r.out;
    EXPECT_EQ(runRetrace("--version").status, 0);
    // Within 80 columns.
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    // The man page: dated, never hyphenated, with the sections a reader looks for, and
    // its FILES the data folder it is told.
    const auto man = runRetrace("--man --data /opt/retrace/share/retrace");
    EXPECT_EQ(man.status, 0);
    EXPECT_TRUE(std::regex_search(man.out, std::regex(R"(^\.TH RETRACE 1 "\d{4}-\d\d-\d\d")")))
        << man.out.substr(0, 80);
    for (const char* part :
         {"\n.nh\n", "\n.SH KEYS\n", "\n.SH EXAMPLES\n", "\n.SH EXIT STATUS\n", "\n.SH SEE ALSO\n",
          "\n.SH FILES\n.TP\n.I /opt/retrace/share/retrace\n", ".B \\-\\-video\\-lossless\n"})
        EXPECT_NE(man.out.find(part), std::string::npos) << part;
    // -h is help too, not a command tail for the demo.
    const auto h = runRetrace("-h");
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out, r.out);
}

// Key names in any case and their usual spellings; a single character stays itself.
TEST(CommandLine, KeyNamesInAnyCaseAndTheirUsualSpellings) {
    const auto r = runRetrace(
        "--headless --screen runAnyKeyScreen --trace - --keys "
        "'5:SPACE+1,10:Return+1,15:spacebar+1,20:X,25:Esc+1,25:escape+1'");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* bad : {"'5:Spacee'", "'5:xx'", "'5:'"}) {
        const auto b = runRetrace(std::string("--headless --frames 2 --keys ") + bad);
        EXPECT_EQ(b.status, 2) << bad;
    }
}

TEST(Trace, TheWholeSequenceRunsToItsEnd) {
    const auto r =
        runRetrace("--headless --clock 12:00:00.00 --keys 'runAnyKeyScreen+100:space' --trace -");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::regex enter(
        R"re(\{"frame":(\d+),"event":"enter","screen":"(\w+)","rng":(\d+),"skip":(\d)\})re");
    const std::regex leave(R"re(\{"frame":(\d+),"event":"leave","screen":"(\w+)","skip":(\d)\})re");
    const std::regex end(R"re(\{"frame":(\d+),"event":"end","status":0\})re");
    std::stringstream lines(r.out);
    std::string line;
    std::vector<std::string> screens;
    bool ended = false;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_match(line, m, enter)) {
            screens.push_back(m[2]);
        } else if (std::regex_match(line, m, end)) {
            ended = true;
        } else {
            EXPECT_TRUE(std::regex_match(line, leave)) << line;
        }
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(screens,
              (std::vector<std::string>{"drawLineArtTitle", "drawLineArtTitle", "runAnyKeyScreen",
                                        "drawWavyCaption", "introText", "runSphereMapping",
                                        "runZoomDistort", "runColouredLights", "runObjectShow",
                                        "runCircleBlobs", "runPlasmaInBlobs", "runMapWalk"}));
}

// A checksum moment is where its label says or the run fails: never a line that names
// a screen not on at its frame, never a moment silently missing.
TEST(Checksums, AMomentThatWouldLieFailsTheRun) {
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        // One Escape in the title carries through the opening: the any-key screen is
        // entered and left at once, so its +100 is a frame of the intro.
        {"--keys drawLineArtTitle+200:esc --checksum-frames runAnyKeyScreen+100",
         "runAnyKeyScreen+100 falls on frame 301, where introText is on"},
        {"--checksum-frames after-drawLineArtTitle+200",
         "after-drawLineArtTitle+200 falls on frame 1090, where drawLineArtTitle#2 is on"},
        {"--frames 50 --checksum-frames drawLineArtTitle+40,drawLineArtTitle+100,end",
         "never reached: drawLineArtTitle+100"},
        {"--checksum-frames drawLineArtTitle+0", "+0"},
        {"--checksum-frames after-600", "after-600"},
    };
    const auto sums = scratchDir("lying-moments") / "sums";
    for (const auto& c : cases) {
        const auto r = runRetrace(
            "--headless --clock 12:00:00.00 --checksums '" + sums.string() + "' " + c.args,
            "lying-moment");
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
}

TEST(Dumps, RawAndPngFramesAndTheFrameLimit) {
    const auto dir = scratchDir("dumps");
    const auto r =
        runRetrace("--headless --clock 12:00:00.00 --frames 12 --trace '" +
                   (dir / "trace").string() + "' --dump-frames 3,10-11 --dump-raw '" +
                   (dir / "raw").string() + "' --dump-png '" + (dir / "png").string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* n : {"000003", "000010", "000011"}) {
        EXPECT_EQ(std::filesystem::file_size(dir / "raw" / ("frame-" + std::string(n) + ".raw")),
                  64768u);
        const std::string png = readFile(dir / "png" / ("frame-" + std::string(n) + ".png"));
        EXPECT_EQ(png.substr(1, 3), "PNG");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "raw" / "frame-000004.raw"));
    const std::string trace = readFile(dir / "trace");
    EXPECT_NE(trace.find(R"({"frame":12,"event":"end","status":0})"), std::string::npos) << trace;
    // At 4:3, the picture as the window shows it.
    const auto r43 = runRetrace("--headless --frames 3 --dump-frames 3 --aspect 4:3 --dump-png '" +
                                (dir / "png43").string() + "'");
    ASSERT_EQ(r43.status, 0) << r43.err;
    const std::string png43 = readFile(dir / "png43" / "frame-000003.png");
    ASSERT_GT(png43.size(), 24u);
    const auto be32 = [&](std::size_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(png43[at + i]);
        return v;
    };
    EXPECT_EQ(be32(16), 1280u);
    EXPECT_EQ(be32(20), 960u);
    // The raw dump's DAC part holds the 6-bit default palette of the 256-colour mode.
    const std::string raw = readFile(dir / "raw" / "frame-000003.raw");
    EXPECT_EQ(static_cast<uint8_t>(raw[64000 + 15 * 3]), 63);
    EXPECT_EQ(static_cast<uint8_t>(raw[64000 + 32 * 3 + 2]), 63);
}

// Without a display to show it on, a run that only wanted to be watched says so in
// one line with what to do, and renders nothing (an X server SDL cannot reach is no
// display either).
TEST(CommandLine, WithoutADisplayItSaysWhatToDoAndWritesNothing) {
    for (const char* display : {"", ":987"}) {
        const auto dir = scratchDir("no-display");
        // SDL's try at a display leaks in the system's libraries (D-Bus), which the
        // sanitizer build's leak check would count against the program.
        const std::string command =
            "cd '" + dir.string() + "' && DISPLAY=" + display +
            " WAYLAND_DISPLAY= SDL_VIDEODRIVER= ASAN_OPTIONS=detect_leaks=0 '" +
            RETRACE_EXECUTABLE + "' --frames 20 > out 2> err < /dev/null";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WEXITSTATUS(raw), 2) << display;
        const std::string err = readFile(dir / "err");
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("set DISPLAY"), std::string::npos) << err;
        EXPECT_NE(err.find("--video FILE"), std::string::npos) << err;
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"err", "out"})) << display;
    }
}

TEST(CommandLine, TheTailIsJoinedAndChoosesTheHiddenPart) {
    const auto r =
        runRetrace("--headless --frames 3000 --trace - --keys 5:x,10:x,15:x,20:x -- '  -Copper'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"screen\":\"runHiddenPart\""), std::string::npos);
    EXPECT_EQ(r.out.find("drawLineArtTitle"), std::string::npos);
}

}  // namespace
}  // namespace retrace

#include "host/app.h"
#include "runtime/text_output.h"

namespace retrace {
namespace {

TEST(FatalError, NameAndPromptOnTheTextScreen) {
    testing::Rig rig(VideoMode::Vga320x200x256);
    host::showFatalError(rig.services, "Bad record number", false);
    EXPECT_EQ(rig.pc.mode(), VideoMode::Text80x25);
    auto row = [&](int r) {
        std::string s;
        for (int c = 0; c < 80; ++c) s += static_cast<char>(rig.vram()[(r * 80 + c) * 2]);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(row(0), "Bad record number");
    EXPECT_EQ(row(1), "Hit any key to return to system");
    // With a window it waits for a typed key, frame after frame.
    rig.host.pressKey(rig.pc.framesCompleted() + 30, rig.pc.framesCompleted() + 32, 0x39, ' ');
    host::showFatalError(rig.services, "Path not found", true);
    EXPECT_GE(rig.pc.framesCompleted(), 30u);
}

}  // namespace
}  // namespace retrace

#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <thread>

namespace retrace {
namespace {

// Interrupted at any moment, the program ends at the next frame boundary with the
// conventional status and a closed trace.
TEST(Signals, InterruptAndTerminateEndTheRunCleanly) {
    for (const auto& [sig, status] :
         {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}}) {
        const auto dir = testing::scratchDir("signal-" + std::to_string(sig));
        const std::string trace = (dir / "trace").string();
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (!std::freopen("/dev/null", "w", stderr)) ::_exit(126);
            // The whole demo: it runs for seconds.
            ::execl(RETRACE_EXECUTABLE, RETRACE_EXECUTABLE, "--headless", "--trace", trace.c_str(),
                    nullptr);
            ::_exit(127);
        }
        // Once the run is under way (its first screen entered): before, a signal ends the
        // program by itself.
        EXPECT_TRUE(testing::eventually([&] {
            return testing::readFile(trace).find("\"event\":\"enter\"") != std::string::npos;
        }));
        ::kill(pid, sig);
        int raw = 0;
        ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), status);
        EXPECT_NE(
            testing::readFile(trace).find("\"event\":\"end\",\"status\":" + std::to_string(status)),
            std::string::npos);
    }
}

// Before the run there is nothing to finish: a signal ends the program at once, also
// while it waits to open a pipe that nobody reads.
TEST(Signals, EndTheProgramWhileItWaitsToOpenAnOutput) {
    const auto dir = testing::scratchDir("signal-fifo");
    const std::string fifo = (dir / "trace").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stderr)) ::_exit(126);
        ::alarm(30);
        ::execl(RETRACE_EXECUTABLE, RETRACE_EXECUTABLE, "--headless", "--trace", fifo.c_str(),
                nullptr);
        ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, SIGTERM);
    int raw = 0;
    ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(raw));
    EXPECT_EQ(WTERMSIG(raw), SIGTERM);
}

}  // namespace
}  // namespace retrace
