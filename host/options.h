#pragma once
// The command line: one table of options, from which both the parser and --help
// are made.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/seek.h"

namespace retrace::host {

// Frames first..last (both included) whose number is a multiple of `step`; `last` is
// kOpenEnd for every such frame to the run's end.
struct FrameRange {
    uint64_t first = 0, last = 0;
    uint64_t step = 1;
};
constexpr uint64_t kOpenEnd = UINT64_MAX;

struct Options {
    bool headless = false;
    std::optional<std::filesystem::path> dataDir;
    std::optional<double> clockSeconds;  // time of day at start, from --clock
    std::string keys;
    bool unattendedKeys = false;  // `keys` are the program's own, for a run nobody watches
    std::optional<uint64_t> maxFrames;
    // A run that nobody watches and that has no --frames: where it is given up, said on
    // standard error with exit status 2 (not an option: set by the program).
    std::optional<uint64_t> unattendedFrameLimit;
    std::string tracePath;
    std::vector<FrameRange> dumpFrames;
    std::filesystem::path dumpRawDir;
    std::filesystem::path dumpPngDir;
    std::string screen;
    std::string fromScreen;
    std::optional<SeekMoment> at;  // --at, and --from as SCREEN+0
    bool atGiven = false;          // by --at itself
    std::string videoPath;
    std::string videoPreset = "veryfast";  // the H.264 encoder's preset
    bool videoPresetGiven = false;
    bool videoLossless = false;      // lossless, at the picture's dot size
    bool videoConstantRate = false;  // every frame encoded, repeats too
    std::string contactSheetPath;
    std::string checksumsPath;
    std::string checksumFrames;  // WHEN,WHEN,... as in the key script
    bool nearest = false;
    bool hideBorder = false;
    bool xray = false;  // the x-ray view beside the picture (host/xray_view.h)
    bool fullscreen = false;
    bool fourByThree = false;  // --aspect 4:3
    bool listScreens = false;
    bool manPage = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::string commandTail;  // the arguments that are not options, joined with blanks
};

struct ParseResult {
    Options options;
    std::string error;  // empty when the command line is good
};

ParseResult parseCommandLine(int argc, const char* const* argv);
std::string helpText();
// The same as a man page, in roff; its FILES names `dataDir`.
std::string manPage(const std::filesystem::path& dataDir);

// One item of a frame list: "100", "1000-1010", "every 10" (the frames numbered a
// multiple of 10) or "1000-2000 every 10". Empty when good, else what is wrong.
std::string parseFrameItem(const std::string& item, FrameRange& out);
// "100,200,1000-1010,every 500": the items above, separated by commas, added to `out`.
// Empty when good, else what is wrong.
std::string parseFrameList(const std::string& text, std::vector<FrameRange>& out);
bool frameListed(const std::vector<FrameRange>& list, uint64_t frame);
// The listed frames after `framesCompleted`, as the list names them ("5000",
// "1000-1010"; a part of a range from its first frame not reached); empty when the run
// reached them all. An open end is no request for a frame that never comes.
std::string unreachedFrames(const std::vector<FrameRange>& list, uint64_t framesCompleted);

// What a recording would be, checked before the run: a lossless video is Matroska
// (.mkv); without ffmpeg only YUV4MPEG2 (.y4m) can be written. Empty when good, else
// the message.
std::string checkRecording(const Options& options, bool ffmpegOnPath);
// "HH:MM:SS.hh" into seconds since midnight.
bool parseClock(const std::string& text, double& seconds);

}  // namespace retrace::host
