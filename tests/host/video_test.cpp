// Recording: the frame rate, the placing of frames by virtual time, the YUV4MPEG2
// writer, and --video through the program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/capture/ffmpeg.h"
#include "host/capture/frame_out.h"
#include "host/capture/video_clock.h"
#include "host/capture/video_sink.h"
#include "host/capture/yuv_writer.h"
#include "tests/support/run_program.h"

namespace retrace::host {
namespace {

using retrace::testing::readFile;
using retrace::testing::runRetrace;
using retrace::testing::scratchDir;

TEST(Video, FrameRatesAreTheModesExactly) {
    const FrameRate vga = frameRateOf(VideoMode::Vga320x200x256);
    EXPECT_EQ(vga.numerator, 125875u);
    EXPECT_EQ(vga.denominator, 1796u);
    EXPECT_NEAR(vga.perSecond(), 70.0863, 1e-4);
    EXPECT_NEAR(frameRateOf(VideoMode::Vga640x480x16).perSecond(), 59.9405, 1e-4);
}

TEST(Video, FramesArePlacedByVirtualTime) {
    const FrameRate rate = frameRateOf(VideoMode::Vga320x200x256);
    const double periodNs = 1e9 / rate.perSecond();
    const double slowNs = 1e9 / frameRateOf(VideoMode::Vga640x480x16).perSecond();
    VideoClock clock(rate);
    const uint64_t start = 5'000'000;
    // In the first mode: one copy a frame, whatever the rounding of the end times.
    for (int n = 0; n < 1000; ++n) {
        ASSERT_EQ(clock.copiesFor(start + static_cast<uint64_t>(n * periodNs + (n % 3) - 1)), 1u)
            << n;
    }
    // In the 480-line mode: seven frames of the video for every six scanned out.
    double t = start + 999 * periodNs;
    uint64_t copies = 0;
    for (int n = 0; n < 600; ++n) {
        t += slowNs;
        const uint64_t c = clock.copiesFor(static_cast<uint64_t>(t));
        EXPECT_GE(c, 1u);
        EXPECT_LE(c, 2u);
        copies += c;
    }
    EXPECT_NEAR(static_cast<double>(copies), 600 * slowNs / periodNs, 1.0);
    // A faster stretch drops what got ahead; the video keeps the run's length.
    for (int n = 0; n < 100; ++n) {
        t += periodNs / 2;
        copies += clock.copiesFor(static_cast<uint64_t>(t));
    }
    EXPECT_NEAR(static_cast<double>(clock.written()), (t - start) / periodNs + 1, 1.0);
}

// A seek with a recording on: the video shows what the viewer saw, one frame after the
// other, whichever way virtual time went (back: once copies beyond counting, which kept
// the writer busy for good).
TEST(Video, ASeekGoesOnFromTheLastFrameWritten) {
    const FrameRate rate = frameRateOf(VideoMode::Vga320x200x256);
    const double periodNs = 1e9 / rate.perSecond();
    VideoClock clock(rate);
    const auto at = [&](double seconds, int n) {
        return static_cast<uint64_t>(seconds * 1e9 + n * periodNs);
    };
    for (int n = 0; n < 100; ++n) ASSERT_EQ(clock.copiesFor(at(40, n)), 1u);
    for (const double to : {5.0, 70.0, 20.0}) {
        clock.resume();
        for (int n = 0; n < 10; ++n) ASSERT_EQ(clock.copiesFor(at(to, n)), 1u) << to << " " << n;
    }
    // Back without being told: the frame once, and on from there.
    EXPECT_EQ(clock.copiesFor(at(1, 0)), 1u);
    EXPECT_EQ(clock.copiesFor(at(1, 1)), 1u);
    EXPECT_EQ(clock.written(), 132u);
}

TEST(Video, Yuv4mpegFramesAreStudioRangeFourTwoZero) {
    const auto dir = scratchDir("y4m");
    const std::string path = (dir / "out.y4m").string();
    YuvWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, 4, 2, frameRateOf(VideoMode::Vga320x200x256), error)) << error;
    // Left half white, right half black; then a frame of pure red.
    const std::vector<uint32_t> halves{0xFFFFFF, 0xFFFFFF, 0, 0, 0xFFFFFF, 0xFFFFFF, 0, 0};
    const std::vector<uint32_t> red(8, 0xFF0000);
    ASSERT_TRUE(writer.writeFrame(halves.data()));
    ASSERT_TRUE(writer.writeFrame(red.data()));
    ASSERT_TRUE(writer.close());
    const std::string bytes = readFile(path);
    const std::string header = "YUV4MPEG2 W4 H2 F125875:1796 Ip A1:1 C420jpeg\n";
    ASSERT_EQ(bytes.substr(0, header.size()), header);
    const std::size_t frameBytes = 6 + 8 + 2 + 2;
    ASSERT_EQ(bytes.size(), header.size() + 2 * frameBytes);
    const auto at = [&](std::size_t frame, std::size_t i) {
        return static_cast<uint8_t>(bytes[header.size() + frame * frameBytes + 6 + i]);
    };
    EXPECT_EQ(bytes.substr(header.size(), 6), "FRAME\n");
    EXPECT_EQ((std::array{at(0, 0), at(0, 1), at(0, 2), at(0, 3)}),
              (std::array<uint8_t, 4>{235, 235, 16, 16}));
    EXPECT_EQ((std::array{at(0, 8), at(0, 9), at(0, 10), at(0, 11)}),
              (std::array<uint8_t, 4>{128, 128, 128, 128}));
    EXPECT_EQ(at(1, 0), 82);  // red: Y 82, Cb 90, Cr 240
    EXPECT_EQ(at(1, 8), 90);
    EXPECT_EQ(at(1, 10), 240);
}

// Rows whose width is a multiple of 16 are converted sixteen pixels at a time, others
// one by one: the two give the same bytes for every colour, and a frame converted
// against the one before keeps the row pairs that did not change.
TEST(Video, ConversionInLanesAndOnlyOfChangedRowsIsTheSame) {
    const auto dir = scratchDir("y4m-lanes");
    const auto convert = [&](int width, const std::vector<std::vector<uint32_t>>& frames,
                             bool onlyChanged) {
        const std::string path = (dir / "out.y4m").string();
        YuvWriter writer;
        std::string error;
        EXPECT_TRUE(writer.open(path, width, 4, frameRateOf(VideoMode::Vga320x200x256), error));
        const std::vector<uint32_t>* previous = nullptr;
        for (const auto& f : frames) {
            writer.convert(f.data(), onlyChanged && previous ? previous->data() : nullptr);
            EXPECT_TRUE(writer.writeConverted());
            previous = &f;
        }
        EXPECT_TRUE(writer.close());
        const std::string bytes = readFile(path);
        return bytes.substr(bytes.find('\n') + 1);
    };
    uint32_t seed = 7;
    std::vector<uint32_t> wide(32 * 4), narrow(33 * 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 33; ++x) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t p = seed >> 8 & 0xFFFFFF;
            if (x < 32) wide[static_cast<std::size_t>(y * 32 + x)] = p;
            narrow[static_cast<std::size_t>(y * 33 + x)] = p;
        }
    }
    std::vector<uint32_t> changed = wide;
    changed[2 * 32 + 5] ^= 0x808080;  // the second row pair only
    const std::string lanes = convert(32, {wide, changed}, false);
    const std::string plain = convert(33, {narrow}, false);
    const auto frame = [](const std::string& all, int width, int n) {
        return all.substr(static_cast<std::size_t>(n) * (6 + width * 4 + 2 * ((width + 1) / 2) * 2),
                          6 + width * 4 + 2 * ((width + 1) / 2) * 2);
    };
    const std::string a = frame(lanes, 32, 0), b = frame(plain, 33, 0);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(a.substr(6 + y * 32, 32), b.substr(6 + y * 33, 32)) << y;
    for (int plane = 0; plane < 2; ++plane) {
        for (int cy = 0; cy < 2; ++cy) {
            EXPECT_EQ(a.substr(6 + 128 + plane * 32 + cy * 16, 16),
                      b.substr(6 + 132 + plane * 34 + cy * 17, 16))
                << plane << " " << cy;
        }
    }
    EXPECT_EQ(convert(32, {wide, changed}, true), lanes);
}

// Frames lent to a pipe are read as they were when sent, though the reader lags far
// behind: frames smaller than the pipe, so that many are in it at once, each sent
// once or twice, read a few bytes at a time.
TEST(Video, FramesLentToAPipeArriveAsSent) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    (void)::fcntl(fds[1], F_SETPIPE_SZ, 65536);
    constexpr std::size_t kBytes = 10000;
    constexpr int kFrames = 60;
    std::string got;
    std::thread reader([&] {
        char part[1000];
        for (ssize_t n; (n = ::read(fds[0], part, sizeof part)) > 0;) {
            got.append(part, static_cast<std::size_t>(n));
            if (got.size() % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    std::string sent;
    {
        FrameOut out;
        out.openPipe(fds[1]);
        ASSERT_TRUE(out.writeOnce("start\n", 6));
        sent += "start\n";
        out.setFrame(kBytes, "F\n");
        for (int f = 0; f < kFrames; ++f) {
            const uint8_t* before = out.last();
            uint8_t* frame = out.fill();
            if (before) {
                EXPECT_NE(frame, before) << "the frame before is still in the pipe";
            }
            for (std::size_t i = 0; i < kBytes; ++i) frame[i] = static_cast<uint8_t>(f * 31 + i);
            for (int copy = 0; copy < 1 + f % 2; ++copy) {
                ASSERT_TRUE(out.send()) << f;
                sent += "F\n";
                sent.append(reinterpret_cast<const char*>(frame), kBytes);
            }
        }
        EXPECT_TRUE(out.close());
    }
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent) << "a frame changed while it was in the pipe";
}

// Into a container that gets no x264 (here .nut), what goes down ffmpeg's pipe is what
// the program writes into a .y4m file, to the byte, with a reader slower than the writer.
TEST(Video, ThePipeCarriesTheSameStreamAsTheFile) {
    const auto dir = scratchDir("video-pipe");
    std::ofstream(dir / "ffmpeg") << "#!/bin/sh\nexec dd bs=4096 status=none of='"
                                  << (dir / "piped").string() << "'\n";
    std::filesystem::permissions(dir / "ffmpeg", std::filesystem::perms::owner_all);
    const std::vector<std::string> run{"--headless",       "--clock",  "12:00:00.00", "--screen",
                                       "runSphereMapping", "--frames", "40"};
    retrace::testing::RunSetup setup;
    setup.pathPrefix = dir.string();
    auto args = run;
    args.insert(args.end(), {"--video", (dir / "run.nut").string()});
    const auto piped = retrace::testing::runRetraceAs(args, setup, "video-pipe");
    ASSERT_EQ(piped.status, 0) << piped.err;
    args = run;
    args.insert(args.end(), {"--video", (dir / "run.y4m").string()});
    const auto direct = retrace::testing::runRetraceAs(args, {}, "video-pipe-file");
    ASSERT_EQ(direct.status, 0) << direct.err;
    const std::string file = readFile(dir / "run.y4m");
    EXPECT_EQ(file.size(), readFile(dir / "piped").size());
    EXPECT_TRUE(file == readFile(dir / "piped"));
    std::filesystem::remove(dir / "run.y4m");
    std::filesystem::remove(dir / "piped");
}

// Into x264 the frames go as Matroska, each at its moment and only when the picture
// changed: read back, the stream is the .y4m file's frames that differ from the one
// before, each at its video frame's moment to the nanosecond, and the last picture
// again for those of the last three video frames that repeat it, with nothing else.
TEST(Video, FramesIntoX264CarryTheirMomentsAndSkipRepeats) {
    const auto dir = scratchDir("video-timed");
    std::ofstream(dir / "ffmpeg") << "#!/bin/sh\nexec dd bs=4096 status=none of='"
                                  << (dir / "piped").string() << "'\n";
    std::filesystem::permissions(dir / "ffmpeg", std::filesystem::perms::owner_all);
    // The intro's text pages: pictures that hold for a few frames, then change.
    const std::vector<std::string> run{"--headless", "--clock",  "12:00:00.00", "--screen",
                                       "introText",  "--frames", "90"};
    retrace::testing::RunSetup setup;
    setup.pathPrefix = dir.string();
    auto args = run;
    args.insert(args.end(), {"--video", (dir / "run.mp4").string()});
    const auto piped = retrace::testing::runRetraceAs(args, setup, "video-timed");
    ASSERT_EQ(piped.status, 0) << piped.err;
    args = run;
    args.insert(args.end(), {"--video", (dir / "run.y4m").string()});
    const auto direct = retrace::testing::runRetraceAs(args, {}, "video-timed-file");
    ASSERT_EQ(direct.status, 0) << direct.err;

    constexpr std::size_t kFrame = 1280 * 960 * 3 / 2;
    const std::string y4m = readFile(dir / "run.y4m");
    const std::size_t firstFrame = y4m.find('\n') + 1 + 6;
    ASSERT_EQ((y4m.size() - firstFrame + 6) % (kFrame + 6), 0u);
    const std::size_t frames = (y4m.size() - firstFrame + 6) / (kFrame + 6);
    ASSERT_EQ(frames, 90u);
    const auto y4mFrame = [&](std::size_t n) {
        return y4m.substr(firstFrame + n * (kFrame + 6), kFrame);
    };
    std::vector<std::size_t> expected;
    for (std::size_t n = 0; n < frames; ++n) {
        if (n < 64 || y4mFrame(n) != y4mFrame(n - 1)) expected.push_back(n);
    }
    // The repeats at the end, of the last three video frames.
    for (std::size_t n = std::max(expected.back() + 1, frames - 3); n < frames; ++n) {
        expected.push_back(n);
    }
    ASSERT_LT(expected.size(), frames - 3) << "no repeats to leave out";

    // The stream: its head up to the first cluster, then clusters of one frame each.
    const std::string mkv = readFile(dir / "piped");
    ASSERT_EQ(mkv.substr(0, 4), "\x1A\x45\xDF\xA3");
    EXPECT_NE(mkv.find("V_UNCOMPRESSED"), std::string::npos);
    EXPECT_NE(mkv.find("I420"), std::string::npos);
    const auto byteAt = [&](std::size_t i) { return static_cast<uint8_t>(mkv[i]); };
    const auto bigEndian = [&](std::size_t at, int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | byteAt(at + static_cast<std::size_t>(i));
        return v;
    };
    std::size_t at = mkv.find("\x1F\x43\xB6\x75");
    ASSERT_NE(at, std::string::npos);
    for (std::size_t n : expected) {
        SCOPED_TRACE(n);
        ASSERT_LE(at + 35 + kFrame, mkv.size());
        ASSERT_EQ(mkv.substr(at, 4), "\x1F\x43\xB6\x75");
        ASSERT_EQ(byteAt(at + 4), 0x01);  // an 8-byte size
        EXPECT_EQ(bigEndian(at + 5, 7), 10 + 1 + 8 + 4 + kFrame);
        ASSERT_EQ(byteAt(at + 12), 0xE7);  // the cluster's moment, in nanoseconds
        ASSERT_EQ(byteAt(at + 13), 0x88);
        const uint64_t ns = bigEndian(at + 14, 8);
        EXPECT_EQ(ns, (n * 1796 * 1'000'000'000ull + 125875 / 2) / 125875);
        ASSERT_EQ(byteAt(at + 22), 0xA3);  // the block: track 1, at the cluster's moment
        EXPECT_EQ(bigEndian(at + 24, 7), 4 + kFrame);
        EXPECT_EQ(mkv.substr(at + 31, 4), std::string("\x81\x00\x00\x80", 4));
        EXPECT_TRUE(mkv.compare(at + 35, kFrame, y4mFrame(n)) == 0);
        at += 35 + kFrame;
    }
    EXPECT_EQ(at, mkv.size());
    std::filesystem::remove(dir / "run.y4m");
    std::filesystem::remove(dir / "piped");
}

TEST(Video, TheProgramWritesYuv4mpegAtFullSize) {
    const auto dir = scratchDir("video-y4m");
    const auto path = dir / "run.y4m";
    const auto r = runRetrace(
        "--headless --clock 12:00:00.00 --screen runSphereMapping --frames 12 --video '" +
            path.string() + "'",
        "video-y4m");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = readFile(path);
    const std::string header = "YUV4MPEG2 W1280 H960 F125875:1796 Ip A1:1 C420jpeg\n";
    ASSERT_EQ(bytes.substr(0, header.size()), header);
    EXPECT_EQ(bytes.size(), header.size() + 12 * (6 + 1280 * 960 * 3 / 2));
    EXPECT_NE(r.err.find("12 frames"), std::string::npos) << r.err;
    std::filesystem::remove(path);  // 22 MB

    const auto bad =
        runRetrace("--headless --frames 1 --video /nonexistent-dir/x.mp4", "video-bad");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("/nonexistent-dir/x.mp4"), std::string::npos) << bad.err;
}

// The mp4 lasts as long as the run, to the frame: the video's time base is the
// display's period, every frame starts on it, and repeats are left out unless a
// constant rate is asked for. Readers take its rate for the display's, though the
// title changes only every tenth frame; shown at that rate, the video has a frame for
// every frame of the run either way.
TEST(Video, ThroughFfmpegAtTheDisplaysRate) {
    if (!onPath("ffmpeg") || !onPath("ffprobe"))
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    const auto dir = scratchDir("video-mp4");
    for (const bool constant : {false, true}) {
        SCOPED_TRACE(constant ? "constant rate" : "repeats left out");
        const auto path = dir / "run.mp4";
        const auto r =
            runRetrace("--headless --clock 12:00:00.00 --frames 1900 --video '" + path.string() +
                           "'" + (constant ? " --video-constant-rate" : ""),
                       "video-mp4");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string probe =
            "ffprobe -v error -count_packets -select_streams v:0 -show_entries "
            "stream=nb_read_packets,time_base,r_frame_rate,duration_ts,width,height "
            "-of default=nw=1 '" +
            path.string() + "' > '" + (dir / "probe").string() + "' && ffmpeg -v error -i '" +
            path.string() + "' -y -fps_mode cfr -r 125875/1796 -f framemd5 '" +
            (dir / "shown").string() + "'";
        ASSERT_EQ(std::system(probe.c_str()), 0);
        const std::string out = readFile(dir / "probe");
        EXPECT_NE(out.find("width=1280\nheight=960\n"), std::string::npos) << out;
        EXPECT_NE(out.find("r_frame_rate=125875/1796\n"), std::string::npos) << out;
        EXPECT_NE(out.find("time_base=1/125875\n"), std::string::npos) << out;
        EXPECT_NE(out.find("duration_ts=" + std::to_string(1900 * 1796) + "\n"), std::string::npos)
            << out;
        unsigned long packets = 0;
        const auto at = out.find("nb_read_packets=");
        ASSERT_NE(at, std::string::npos) << out;
        ASSERT_EQ(std::sscanf(out.c_str() + at, "nb_read_packets=%lu", &packets), 1) << out;
        // The closing line counts the video's frames, the demo's and the repeats left out.
        const std::string counts = "video: 1900 frames at 70.0863 fps written to " + path.string() +
                                   ", from 1900 frames of the demo; ";
        if (constant) {
            EXPECT_EQ(packets, 1900u);
            EXPECT_NE(r.err.find(counts + "repeats included\n"), std::string::npos) << r.err;
        } else {
            EXPECT_LT(packets, 400u);
            EXPECT_NE(r.err.find(counts + std::to_string(1900 - packets) + " repeats left out"),
                      std::string::npos)
                << r.err;
        }
        std::istringstream shown(readFile(dir / "shown"));
        int frames = 0;
        for (std::string line; std::getline(shown, line);)
            frames += !line.empty() && line[0] != '#';
        EXPECT_EQ(frames, 1900);
    }
}

// ffmpeg takes the file as a URL of the file protocol, so that a name that begins
// with '-' is not one of its options.
TEST(Video, FfmpegGetsThePathAsAFileUrl) {
    const auto dir = scratchDir("video-file-url");
    std::ofstream(dir / "ffmpeg") << "#!/bin/sh\nfor a; do last=$a; done\necho \"$last\" > "
                                  << (dir / "last-argument").string() << "\ncat > /dev/null\n";
    std::filesystem::permissions(dir / "ffmpeg", std::filesystem::perms::owner_all);
    retrace::testing::RunSetup setup;
    setup.pathPrefix = dir.string();
    setup.workingDir = dir.string();
    const auto r = retrace::testing::runRetraceAs(
        {"--headless", "--frames", "3", "--video", "-y.mp4"}, setup, "video-file-url");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir / "last-argument"), "file:-y.mp4\n");
    EXPECT_NE(r.err.find("3 frames"), std::string::npos) << r.err;
}

// A hang-up ends the run as SIGTERM does: whole frames in the video.
TEST(Video, AHangUpLeavesWholeFrames) {
    const auto dir = scratchDir("video-hangup");
    const auto path = dir / "run.y4m";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stderr)) ::_exit(126);
        ::alarm(30);
        ::execl(RETRACE_EXECUTABLE, RETRACE_EXECUTABLE, "--headless", "--video", path.c_str(),
                nullptr);
        ::_exit(127);
    }
    const std::string header = "YUV4MPEG2 W1280 H960 F125875:1796 Ip A1:1 C420jpeg\n";
    const uintmax_t frame = 6 + 1280 * 960 * 3 / 2;
    // Once the run is under way, a frame or more written.
    EXPECT_TRUE(retrace::testing::eventually([&] {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(path, error);
        return !error && size > header.size() + frame;
    }));
    ::kill(pid, SIGHUP);
    int raw = 0;
    ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 129);
    const uintmax_t size = std::filesystem::file_size(path);
    EXPECT_GT(size, header.size());
    EXPECT_EQ((size - header.size()) % frame, 0u) << size;
    std::filesystem::remove(path);
}

// The lossless video is the picture as scanned out, dot for dot: its frame is the
// PNG dump of the same frame, byte for byte once both are decoded.
TEST(Video, LosslessIsThePictureDotForDot) {
    if (!onPath("ffmpeg") || !onPath("ffprobe"))
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    const auto dir = scratchDir("video-lossless");
    const auto path = dir / "run.mkv";
    const auto r = runRetrace(
        "--headless --clock 12:00:00.00 --screen runColouredLights "
        "--frames 300 --video-lossless --video '" +
            path.string() + "' --dump-frames 300 --dump-png '" + dir.string() + "'",
        "video-lossless");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string probe =
        "ffprobe -v error -count_frames -show_entries "
        "stream=codec_name,nb_read_frames,width,height,pix_fmt -of default=nw=1 '" +
        path.string() + "' > '" + (dir / "probe").string() + "'";
    ASSERT_EQ(std::system(probe.c_str()), 0);
    const std::string out = readFile(dir / "probe");
    EXPECT_NE(out.find("codec_name=h264\nwidth=656\nheight=415\npix_fmt=gbrp\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("nb_read_frames=300\n"), std::string::npos) << out;
    const std::string decode =
        "ffmpeg -v error -i '" + path.string() +
        "' -vf 'select=eq(n\\,299)' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" +
        (dir / "video.rgb").string() + "' && ffmpeg -v error -i '" +
        (dir / "frame-000300.png").string() + "' -f rawvideo -pix_fmt rgb24 '" +
        (dir / "png.rgb").string() + "'";
    ASSERT_EQ(std::system(decode.c_str()), 0);
    const std::string video = readFile(dir / "video.rgb");
    EXPECT_EQ(video.size(), 656u * 415 * 3);
    EXPECT_TRUE(video == readFile(dir / "png.rgb"));
}

// A video is what its name says or nothing: without ffmpeg only a .y4m can be written,
// which is raw video; a lossless one is Matroska. Refused before the run, no file made
// and none of another name touched.
TEST(Video, WhatTheNameCannotHoldIsRefusedBeforeTheRun) {
    const auto dir = scratchDir("video-refused");
    std::ofstream(dir / "demo.y4m") << "an earlier recording";
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--frames 300 --video demo.mp4",
         "--video: no ffmpeg on PATH to write 'demo.mp4': install ffmpeg, or name a .y4m video "
         "to record without it (raw video, about 130 MB a second, 553 MB for the 4 s of this "
         "run)"},
        {"--video demo.mp4", "64 GB for the 492 s of this run"},
        {"--video-lossless --video c.y4m",
         "--video-lossless writes Matroska: name the video .mkv, not 'c.y4m'"},
        {"--video-lossless --video a.mp4", "name the video .mkv, not 'a.mp4'"},
    };
    for (const auto& c : cases) {
        const std::string command = "cd '" + dir.string() + "' && PATH=/nonexistent '" +
                                    RETRACE_EXECUTABLE + "' --headless " + c.args +
                                    " > out 2> err < /dev/null";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WEXITSTATUS(raw), 2) << c.args;
        const std::string err = readFile(dir / "err");
        EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"demo.y4m", "err", "out"})) << c.args;
        EXPECT_EQ(readFile(dir / "demo.y4m"), "an earlier recording");
    }
}

TEST(Video, PresetIsCheckedOnTheCommandLine) {
    const auto r =
        runRetrace("--headless --frames 1 --video-preset sluggish --video x.mp4", "video-preset");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("sluggish"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace retrace::host
