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

struct FrameRange {
    uint64_t first = 0, last = 0;
};

struct Options {
    bool headless = false;
    std::optional<std::filesystem::path> dataDir;
    std::optional<double> clockSeconds;  // time of day at start, from --clock
    std::string keys;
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
    bool videoLossless = false;            // lossless, at the picture's dot size
    bool videoConstantRate = false;        // every frame encoded, repeats too
    std::string contactSheetPath;
    std::string checksumsPath;
    std::string checksumFrames;  // WHEN,WHEN,... as in the key script
    bool nearest = false;
    bool hideBorder = false;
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
// The same as a man page, in roff.
std::string manPage();

// "100,200,1000-1010"
bool parseFrameList(const std::string& text, std::vector<FrameRange>& out);
bool frameListed(const std::vector<FrameRange>& list, uint64_t frame);
// "HH:MM:SS.hh" into seconds since midnight.
bool parseClock(const std::string& text, double& seconds);

}  // namespace retrace::host
