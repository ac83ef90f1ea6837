// Outputs that cannot be written: the run says which and why, once, never claims it
// wrote them, ends with a status that is not 0, and leaves no partial dump behind.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/run_program.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;
using testing::DirectResult;
using testing::runRetraceAs;
using testing::RunSetup;
using testing::scratchDir;

// Every file and hidden file left in `dir`.
std::vector<std::string> leftIn(const fs::path& dir) {
    std::vector<std::string> names;
    // The iterator skips "." and "..", so an empty folder gives an empty vector. It throws if the
    // folder is missing, and its order is unspecified, so a check against several names would have
    // to sort them first.
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    return names;
}

// Lets a table row build its setup as one expression: the callable changes the fields it cares
// about and the rest keep their defaults.
template <class F>
RunSetup setup(F change) {
    RunSetup s;
    change(s);
    return s;
}

void writeScript(const fs::path& path, const std::string& body) {
    // The unnamed stream is destroyed at the end of this statement, so the script is flushed and
    // closed before its mode changes or anything runs it.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    // Mode 0711 replaces the one the stream created, which has no execute bit and would keep the
    // script from being run by name.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
}

TEST(FailingOutputs, ReportedOnceWithTheReasonAndNeverAsWritten) {
    const fs::path dir = scratchDir("failing-outputs");
    const fs::path dumps = dir / "dumps";
    // A fake ffmpeg that takes nothing, and one that takes every frame and then fails.
    const fs::path refusing = dir / "refusing", failing = dir / "failing";
    fs::create_directories(refusing);
    fs::create_directories(failing);
    // Exits without reading its input, so the pipe breaks while frames are still being sent.
    writeScript(refusing / "ffmpeg", "echo 'fake ffmpeg: no' >&2\nexit 1\n");
    // Reads up to the end of its input, so no write fails and only the exit status, seen after the
    // last frame, tells of the failure.
    writeScript(failing / "ffmpeg", "cat > /dev/null\necho 'fake ffmpeg: late' >&2\nexit 1\n");
    const std::string video = (dir / "run.mp4").string();
    // Status 2 goes with outputs refused by name or on opening, 3 with those that open and fail
    // later: /dev/full opens normally and fails when written. The limit of 20000 bytes cuts a raw
    // dump of 64768 bytes partway.
    const struct {
        const char* label;
        std::vector<std::string> args;
        RunSetup setup;
        int status;
        std::string message;
    } cases[] = {
        {"trace to a full device",
         {"--trace", "/dev/full"},
         {},
         3,
         "--trace: cannot write '/dev/full': No space left on device"},
        {"checksums to a full device",
         {"--checksums", "/dev/full", "--checksum-frames", "10"},
         {},
         3,
         "--checksums: cannot write '/dev/full': No space left on device"},
        {"trace to a full standard output",
         {"--trace", "-"},
         setup([](RunSetup& s) { s.stdoutPath = "/dev/full"; }),
         3,
         "--trace: cannot write standard output: No space left on device"},
        {"trace to a closed standard output",
         {"--trace", "-"},
         setup([](RunSetup& s) { s.closeStdout = true; }),
         2,
         "--trace: standard output is closed"},
        {"contact sheet to a full device",
         {"--contact-sheet", "/dev/full"},
         {},
         3,
         "--contact-sheet: cannot write '/dev/full': No space left on device"},
        {"contact sheet into a folder that is not there",
         {"--contact-sheet", (dir / "none" / "sheet.png").string()},
         {},
         2,
         "--contact-sheet: cannot write '" + (dir / "none" / "sheet.png").string() +
             "': No such file or directory"},
        {"raw dump past the disk's end",
         {"--dump-frames", "5", "--dump-raw", dumps.string()},
         setup([](RunSetup& s) { s.fileSizeLimit = 20000; }),
         3,
         "--dump-raw: cannot write " + (dumps / "frame-000005.raw").string() + ": File too large"},
        {"PNG dump past the disk's end",
         {"--dump-frames", "5", "--dump-png", dumps.string()},
         setup([](RunSetup& s) { s.fileSizeLimit = 1000; }),
         3,
         "--dump-png: cannot write '" + (dumps / "frame-000005.png").string() +
             "': File too large"},
        {"video through an ffmpeg that takes nothing",
         {"--video", video},
         setup([&](RunSetup& s) { s.pathPrefix = refusing.string(); }),
         3,
         "--video: ffmpeg stopped taking frames for '" + video + "' (exit status 1)"},
        {"video through an ffmpeg that fails at the end",
         {"--video", video},
         setup([&](RunSetup& s) { s.pathPrefix = failing.string(); }),
         3,
         "--video: ffmpeg failed writing '" + video + "' (exit status 1)"},
        {"video of a kind no one writes",
         {"--video", (dir / "run.xyz").string()},
         {},
         2,
         "--video: '" + (dir / "run.xyz").string() +
             "' is no kind of video this program writes (.mp4, .m4v, .mov, .mkv, .webm, .avi, "
             ".nut or .y4m)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Two cases share this folder, so it is cleared for each; removing a missing folder is no
        // error.
        fs::remove_all(dumps);
        // Thirty frames take the run past frame 5, the one the dump cases ask for.
        std::vector<std::string> args{"--headless", "--clock", "12:00:00.00", "--frames", "30"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const DirectResult r = runRetraceAs(args, c.setup, "failing-output");
        EXPECT_EQ(r.status, c.status) << r.err;
        // The prefix and the newline pin both ends of the message, so extra text after the reason
        // fails too.
        EXPECT_NE(r.err.find("retrace: " + c.message + "\n"), std::string::npos) << r.err;
        // First and last position agree when the message occurs once, but also when it is absent,
        // which the check above rules out.
        EXPECT_EQ(r.err.find(c.message), r.err.rfind(c.message)) << "said once: " << r.err;
        // Looks for the bare word, so no path or message in these cases may contain it.
        EXPECT_EQ(r.err.find("written"), std::string::npos) << r.err;
        // Cases without a dump leave no such folder, and listing a missing one would throw.
        if (fs::exists(dumps)) {
            EXPECT_EQ(leftIn(dumps), std::vector<std::string>{}) << "no part of a dump is left";
        }
    }
    EXPECT_FALSE(fs::exists(dir / "run.xyz"));
}

// The program's own output read by no one: it ends as any tool in a pipeline does.
TEST(FailingOutputs, AReaderThatGoesAwayEndsTheRunByItsSignal) {
    RunSetup setup;
    setup.stdoutUnread = true;
    const DirectResult r = runRetraceAs({"--headless", "--trace", "-"}, setup, "sigpipe");
    // A death by signal is reported as 128 plus its number, as shells do: SIGPIPE is 13 on Linux,
    // giving 141. An ordinary error exit would not match.
    EXPECT_EQ(r.status, 128 + SIGPIPE) << r.err;
}

TEST(FailingOutputs, AFolderThatTakesNoFileIsRefusedBeforeTheRun) {
    testing::UnprivilegedCopy copy;
    // Must stop the test here: with an empty root the sheet's path would be relative to the
    // current folder.
    ASSERT_FALSE(copy.root.empty());
    // The copy's folder belongs to root and is closed to others' writes.
    const std::string sheet = (copy.root / "sheet.png").string();
    RunSetup setup;
    setup.executable = copy.executable;
    // Permission bits do not hold root back, so as root the program runs as another user;
    // otherwise the owner's own write bit is taken away. Only that bit goes, so the folder can
    // still be read and entered.
    if (::geteuid() == 0) setup.user = testing::kNobody;
    if (::geteuid() != 0)
        fs::permissions(copy.root, fs::perms::owner_write, fs::perm_options::remove);
    const DirectResult r = runRetraceAs(
        {"--headless", "--data", copy.dataDir.string(), "--frames", "30", "--contact-sheet", sheet},
        setup, "read-only");
    // Checked before the expectations, since 126 means the program never ran as the other user.
    if (r.status == 126) GTEST_SKIP() << "cannot become nobody to meet a folder closed to it";
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("--contact-sheet: cannot write '" + sheet + "': Permission denied"),
              std::string::npos)
        << r.err;
    // Deleting a folder's entries needs write permission on it, so the bit is put back; as root it
    // was never removed.
    fs::permissions(copy.root, fs::perms::owner_write, fs::perm_options::add);
}

// A full disk: a tmpfs of 64 KB, where the test may mount one.
TEST(FailingOutputs, AFullDiskLeavesNoPartOfADump) {
    const fs::path dir = scratchDir("full-disk");
    if (::mount("retrace-test", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    // The destructor unmounts however the test ends, and is set up only once the mount has
    // succeeded. MNT_DETACH lets go of the folder even while something still uses it.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{dir};
    // One raw dump is 64768 bytes, which takes all sixteen 4 KB pages of the 64 KB disk, so of the
    // twenty dumps asked for the second already finds no room.
    const DirectResult r = runRetraceAs({"--headless", "--clock", "12:00:00.00", "--frames", "30",
                                         "--dump-frames", "1-20", "--dump-raw", dir.string()},
                                        {}, "full-disk");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("written"), std::string::npos) << r.err;
    // Whole dumps only, and no temporary file.
    for (const auto& name : leftIn(dir)) {
        // A search backwards from position 0 can match only at the start, so this tests the
        // prefix.
        EXPECT_EQ(name.rfind("frame-", 0), 0u) << name;
        EXPECT_EQ(fs::file_size(dir / name), 64768u) << name;
    }
}

}  // namespace
}  // namespace retrace
