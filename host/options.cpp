#include "host/options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>

#include "host/controls.h"
#include "host/key_script.h"
#include "host/screen_names.h"
#include "support/numbers.h"

namespace retrace::host {

namespace {

using Apply = std::function<std::string(Options&, const std::string&)>;

struct OptionSpec {
    const char* name;
    const char* argument;  // null for a flag
    const char* help;
    bool Options::*flag = nullptr;  // what a flag sets
    Apply apply;                    // what a value does: an error message, empty when good
};

OptionSpec flag(const char* name, bool Options::*member, const char* help) {
    return {name, nullptr, help, member, {}};
}

OptionSpec valued(const char* name, const char* argument, const char* help, Apply apply) {
    return {name, argument, help, nullptr, std::move(apply)};
}

// A value taken as it stands.
template <typename Field>
OptionSpec stored(const char* name, const char* argument, const char* help,
                  Field Options::*member) {
    return valued(name, argument, help, [member](Options& o, const std::string& v) {
        o.*member = v;
        return std::string();
    });
}

constexpr const char* kPresets[] = {"ultrafast", "superfast", "veryfast", "faster",  "fast",
                                    "medium",    "slow",      "slower",   "veryslow"};

const std::vector<OptionSpec>& optionTable() {
    static const std::vector<OptionSpec> table{
        flag("--headless", &Options::headless,
             "no window; the demo runs as fast as the host allows"),
        stored("--data", "DIR", "the data files' folder (default: beside the program)",
               &Options::dataDir),
        valued("--clock", "HH:MM:SS.hh", "the clock's start (makes the random draws repeatable)",
               [](Options& o, const std::string& v) {
                   double s = 0;
                   if (!parseClock(v, s)) return "--clock: '" + v + "' is not a time HH:MM:SS.hh";
                   o.clockSeconds = s;
                   return std::string();
               }),
        stored("--keys", "SCRIPT", "scripted keys: WHEN:KEY[+HOLD],... (see below)",
               &Options::keys),
        valued("--frames", "N", "end after N scanned-out frames, N >= 1 (status 0)",
               [](Options& o, const std::string& v) {
                   uint64_t n = 0;
                   if (!parseUnsigned(v, n)) return "--frames: '" + v + "' is not a frame count";
                   if (n == 0) return std::string("--frames: 0: a run has at least 1 frame");
                   o.maxFrames = n;
                   return std::string();
               }),
        stored("--trace", "FILE", "write the event trace, JSON lines (- for stdout)",
               &Options::tracePath),
        valued("--dump-frames", "LIST", "frames to dump: 100,1000-1010,every 500 (see below)",
               [](Options& o, const std::string& v) {
                   if (std::string e = parseFrameList(v, o.dumpFrames); !e.empty())
                       return "--dump-frames: " + e;
                   return std::string();
               }),
        stored("--dump-raw", "DIR", "write DIR/frame-NNNNNN.raw for each dumped frame",
               &Options::dumpRawDir),
        stored("--dump-png", "DIR", "write DIR/frame-NNNNNN.png for each dumped frame",
               &Options::dumpPngDir),
        valued("--aspect", "4:3|dots",
               "--dump-png's shape: 4:3 at 1280x960 as the window "
               "shows it, or dot for dot (default)",
               [](Options& o, const std::string& v) {
                   if (v != "4:3" && v != "dots") return "--aspect: '" + v + "' is not 4:3 or dots";
                   o.fourByThree = v == "4:3";
                   return std::string();
               }),
        valued("--screen", "NAME",
               "run only that screen, prepared from the clock alone as the sequence does (what "
               "earlier screens leave is rebuilt, not carried: --at NAME+0 is exact), then end",
               [](Options& o, const std::string& v) {
                   const auto name = resolveScreen(v);
                   if (!name) return "--screen: " + unknownScreen(v);
                   o.screen = *name;
                   return std::string();
               }),
        valued("--from", "NAME", "start the sequence at that screen, play on: --at NAME+0",
               [](Options& o, const std::string& v) {
                   const auto name = resolveScreen(v);
                   if (!name) return "--from: " + unknownScreen(v);
                   o.fromScreen = *name;
                   SeekMoment at;
                   at.kind = SeekMoment::Kind::Enter;
                   at.screen = *name;
                   o.at = at;
                   return std::string();
               }),
        valued("--at", "MOMENT",
               "start at that moment, exactly as the run played through shows it, and play "
               "on: SCREEN+N, after-SCREEN+N, a frame N, or a virtual time M:SS.S",
               [](Options& o, const std::string& v) {
                   SeekMoment at;
                   if (std::string e = parseSeekMoment(v, at); !e.empty()) return "--at: " + e;
                   o.at = at;
                   o.atGiven = true;
                   return std::string();
               }),
        flag("--list-screens", &Options::listScreens,
             "list the screens: names, running times, what they show"),
        stored("--video", "FILE",
               "record at 1280x960 (.mp4, .mkv, ... through ffmpeg; .y4m "
               "without it)",
               &Options::videoPath),
        valued("--video-preset", "NAME",
               "--video's H.264 preset: ultrafast, superfast, veryfast (default), faster, fast, "
               "medium, slow, slower, veryslow",
               [](Options& o, const std::string& v) {
                   for (const char* p : kPresets) {
                       if (v == p) {
                           o.videoPreset = v;
                           o.videoPresetGiven = true;
                           return std::string();
                       }
                   }
                   return "--video-preset: unknown preset '" + v +
                          "'; the presets are ultrafast, superfast, veryfast, faster, fast, "
                          "medium, slow, slower, veryslow";
               }),
        flag("--video-constant-rate", &Options::videoConstantRate,
             "--video's H.264 with every frame, repeats too"),
        flag("--video-lossless", &Options::videoLossless,
             "--video without loss, at the picture's dot size: RGB "
             "H.264 at quantiser 0 in Matroska (a .mkv file)"),
        stored("--contact-sheet", "FILE", "run headless; one PNG of every screen in thumbnails",
               &Options::contactSheetPath),
        stored("--checksums", "FILE", "write checksums of memory, palette and picture",
               &Options::checksumsPath),
        stored("--checksum-frames", "LIST",
               "when to write them: frames as for --dump-frames, "
               "SCREEN[#n]+N, after-SCREEN[#n]+N, end",
               &Options::checksumFrames),
        flag("--nearest", &Options::nearest, "nearest-neighbour scaling, not sharp bilinear"),
        flag("--hide-border", &Options::hideBorder, "hide the overscan border"),
        flag("--xray", &Options::xray,
             "the x-ray view beside the picture: how each frame is made (window, --dump-png, "
             "--video, --contact-sheet)"),
        flag("--fullscreen", &Options::fullscreen, "start the window in fullscreen"),
        flag("--quiet", &Options::quiet, "no progress line on the terminal"),
        flag("--man", &Options::manPage, "print the manual page (roff)"),
        flag("--help", &Options::help, "show this help (also -h)"),
        flag("--version", &Options::version, "show the version and data folder (also -v, -V)"),
    };
    return table;
}

// Options that mean nothing without another, and choices that exclude each other: an
// option is never silently ignored.
std::string checkCombination(const Options& o) {
    const bool dumpDir = !o.dumpRawDir.empty() || !o.dumpPngDir.empty();
    if (!o.dumpFrames.empty() && !dumpDir)
        return "--dump-frames needs --dump-raw DIR or --dump-png DIR: where the dumps go";
    if (dumpDir && o.dumpFrames.empty()) {
        return std::string(o.dumpRawDir.empty() ? "--dump-png" : "--dump-raw") +
               " needs --dump-frames LIST: which frames to dump";
    }
    if (!o.checksumsPath.empty() && o.checksumFrames.empty())
        return "--checksums needs --checksum-frames LIST: the moments to write";
    if (o.checksumsPath.empty() && !o.checksumFrames.empty())
        return "--checksum-frames needs --checksums FILE: where the checksums go";
    if (!o.screen.empty() && !o.fromScreen.empty())
        return "--screen and --from both say where the run starts: give one";
    if (o.atGiven && (!o.screen.empty() || !o.fromScreen.empty()))
        return std::string(o.screen.empty() ? "--from" : "--screen") +
               " and --at both say where the run starts: give one";
    if ((!o.screen.empty() || !o.fromScreen.empty()) && !o.commandTail.empty()) {
        return std::string(o.screen.empty() ? "--from" : "--screen") +
               " chooses the screen, and so does the command tail '" + o.commandTail +
               "' (demo or hidden part): give one (--screen runHiddenPart is the hidden part)";
    }
    if (o.fourByThree && o.dumpPngDir.empty())
        return "--aspect shapes the --dump-png pictures: it needs --dump-png DIR";
    if (o.videoPath.empty()) {
        for (const auto& [given, name] :
             {std::pair{o.videoPresetGiven, "--video-preset"},
              std::pair{o.videoLossless, "--video-lossless"},
              std::pair{o.videoConstantRate, "--video-constant-rate"}}) {
            if (given) return std::string(name) + " says how to record: it needs --video FILE";
        }
    }
    const bool headless = o.headless || !o.contactSheetPath.empty();
    if (o.fullscreen && headless) {
        return std::string("--fullscreen is for the window, and ") +
               (o.headless ? "--headless" : "--contact-sheet") + " runs without one";
    }
    // Only the pictures that are scaled: the window's, the video's, the contact sheet's
    // and those of --dump-png at 4:3.
    if (headless && o.videoPath.empty() && o.contactSheetPath.empty() &&
        (o.dumpPngDir.empty() || !o.fourByThree)) {
        for (const auto& [given, name] :
             {std::pair{o.nearest, "--nearest"}, std::pair{o.hideBorder, "--hide-border"}}) {
            if (given) {
                return std::string(name) +
                       " changes how pictures are scaled: with --headless it needs --video, "
                       "--contact-sheet or --dump-png with --aspect 4:3";
            }
        }
    }
    // The x-ray view goes beside every picture that is written, dot for dot too.
    if (o.xray && headless && o.videoPath.empty() && o.contactSheetPath.empty() &&
        o.dumpPngDir.empty())
        return "--xray puts the x-ray view beside the pictures: with --headless it needs --video, "
               "--contact-sheet or --dump-png";
    return {};
}

// Edits (insertions, deletions, changes) from one word to another.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// What an unknown option may have meant: an option one or two edits away, or that it
// begins; a screen's name, for --screen; the hidden part's command tail.
std::string didYouMean(const std::string& name) {
    std::vector<std::string> guesses;
    const std::size_t letters = name.find_first_not_of('-');
    const std::string word = letters == std::string::npos ? std::string() : name.substr(letters);
    std::string upper;
    for (const char c : word)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "COPPER") guesses.push_back("-" + word + " (the hidden part's command tail)");
    for (const auto& s : optionTable()) {
        const std::string_view option(s.name);
        if (editDistance(name, option) <= 2 ||
            (name.size() >= 4 && option.substr(0, name.size()) == name))
            guesses.emplace_back(option);
    }
    if (resolveScreen(word)) guesses.push_back("--screen " + word);
    if (guesses.empty()) return {};
    std::string out = "; did you mean ";
    for (std::size_t i = 0; i < guesses.size(); ++i)
        out += (i == 0 ? "" : i + 1 == guesses.size() ? " or " : ", ") + guesses[i];
    return out + "?";
}

const OptionSpec* findOption(const std::string& name) {
    for (const auto& s : optionTable()) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

// The parse in progress: the arguments, where it is, what it has gathered.
struct Parse {
    Parse(int count, const char* const* arguments) : argc(count), argv(arguments) {}
    int argc;
    const char* const* argv;
    int next = 1;
    ParseResult result;
    std::vector<std::string> tail;
    std::vector<std::pair<std::string, std::string>> given;  // value options so far
};

// The value of an option that takes one: after '=' or the next argument. False, with
// the error set, when there is none.
bool takeValue(Parse& p, const OptionSpec& spec, const std::string& name,
               std::optional<std::string> inline_, std::string& value) {
    if (inline_) {
        value = *inline_;
        return true;
    }
    if (p.next >= p.argc) {
        p.result.error = name + " needs a value: " + spec.argument;
        return false;
    }
    value = p.argv[p.next++];
    // Another option in a value's place is a value forgotten ("--trace --headless"); a
    // file of such a name can still be given as --trace=--x.
    if (value.rfind("--", 0) == 0) {
        p.result.error = name + " needs a value: " + spec.argument + ", not the option '" + value +
                         "' (" + name + "=" + value + " if that is meant)";
        return false;
    }
    return true;
}

// One "--name" or "--name=value" argument. False, with the error set, when it is bad.
bool readOption(Parse& p, const std::string& arg) {
    std::string name = arg;
    std::optional<std::string> inlineValue;
    if (auto eq = arg.find('='); eq != std::string::npos) {
        name = arg.substr(0, eq);
        inlineValue = arg.substr(eq + 1);
    }
    const OptionSpec* spec = findOption(name);
    if (!spec) {
        p.result.error = "unknown option '" + name + "'" + didYouMean(name) + " (see --help)";
        return false;
    }
    if (spec->flag) {
        if (inlineValue) {
            p.result.error = name + " takes no value";
            return false;
        }
        p.result.options.*(spec->flag) = true;
        return true;
    }
    std::string value;
    if (!takeValue(p, *spec, name, inlineValue, value)) return false;
    for (const auto& [before, was] : p.given) {
        if (before == name) {
            p.result.error =
                name + " is given twice ('" + was + "', then '" + value + "'): give it once";
            return false;
        }
    }
    p.given.emplace_back(name, value);
    p.result.error = spec->apply(p.result.options, value);
    return p.result.error.empty();
}

// Every argument in turn: options, and the rest kept for the command tail. False,
// with the error set, at the first bad one.
bool readArguments(Parse& p) {
    bool optionsEnded = false;
    while (p.next < p.argc) {
        const std::string arg = p.argv[p.next++];
        if (optionsEnded) {
            p.tail.push_back(arg);
            continue;
        }
        // -h, -v and -V, as everywhere; "-- -h" passes one to the demo's command tail.
        if (arg == "-h") {
            p.result.options.help = true;
        } else if (arg == "-v" || arg == "-V") {
            p.result.options.version = true;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg.rfind("--", 0) == 0) {
            if (!readOption(p, arg)) return false;
        } else {
            p.tail.push_back(arg);
        }
    }
    return true;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

}  // namespace

// Accepts the time with or without hundredths. On failure seconds keeps its old value, since it is
// written only after the range check.
bool parseClock(const std::string& text, double& seconds) {
    int h = 0, m = 0, s = 0, hh = 0;
    char tail = 0;
    // The closing %c catches text after the time: 12:34:56.78 converts 4 items, but 12:34:56.78x
    // converts 5 and is refused. Without hundredths this format stops at 3 items, and the second
    // format must then convert exactly 3; for 12:34:56.78x it takes the point as the tail, which
    // makes 4 and fails.
    if (std::sscanf(text.c_str(), "%2d:%2d:%2d.%2d%c", &h, &m, &s, &hh, &tail) != 4) {
        if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &tail) != 3) return false;
        hh = 0;
    }
    // %2d also accepts a sign, so a text such as -1:00:00 gets this far and the lower bounds are
    // needed.
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || hh < 0 || hh > 99) return false;
    // 01:02:03.50 gives (1 * 60 + 2) * 60 + 3 = 3723, plus 50 / 100, so 3723.5.
    seconds = ((h * 60.0 + m) * 60.0 + s) + hh / 100.0;
    return true;
}

std::string parseFrameItem(const std::string& item, FrameRange& out) {
    const std::string bad = "'" + item + "' is not a frame, A-B, every N or A-B every N";
    FrameRange r;
    std::string range = item;
    if (const auto every = item.find("every "); every != std::string::npos) {
        if (!parseUnsigned(item.substr(every + 6), r.step)) return bad;
        if (r.step == 0) return "'" + item + "': every 0 frames is no frame";
        range = item.substr(0, every);
        if (range.empty()) {
            r.first = r.step;
            r.last = kOpenEnd;
            out = r;
            return {};
        }
        if (range.back() != ' ') return bad;
        range.pop_back();
    }
    const auto dash = range.find('-');
    if (dash == std::string::npos) {
        if (r.step != 1 || !parseUnsigned(range, r.first)) return bad;
        r.last = r.first;
    } else if (!parseUnsigned(range.substr(0, dash), r.first) ||
               !parseUnsigned(range.substr(dash + 1), r.last)) {
        return bad;
    } else if (r.last < r.first) {
        return "'" + item + "' ends before it begins";
    }
    if (r.first == 0) return "'" + item + "': frames count from 1";
    out = r;
    return {};
}

std::string parseFrameList(const std::string& text, std::vector<FrameRange>& out) {
    std::vector<FrameRange> list;
    for (std::size_t from = 0; from <= text.size();) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        FrameRange r;
        if (std::string e = parseFrameItem(text.substr(from, comma - from), r); !e.empty())
            return e;
        list.push_back(r);
        from = comma + 1;
    }
    out.insert(out.end(), list.begin(), list.end());
    return {};
}

bool frameListed(const std::vector<FrameRange>& list, uint64_t frame) {
    for (const auto& r : list) {
        if (frame >= r.first && frame <= r.last && frame % r.step == 0) return true;
    }
    return false;
}

std::string unreachedFrames(const std::vector<FrameRange>& list, uint64_t framesCompleted) {
    std::string out;
    for (const auto& r : list) {
        if (r.last == kOpenEnd || r.last <= framesCompleted) continue;
        // The first listed frame after the run's last.
        uint64_t first = std::max(r.first, framesCompleted + 1);
        first += (r.step - first % r.step) % r.step;
        if (first > r.last) continue;
        std::string item = std::to_string(first);
        if (r.last > first) item += "-" + std::to_string(r.last);
        if (r.step > 1 && r.last > first) item += " every " + std::to_string(r.step);
        out += (out.empty() ? "" : ",") + item;
    }
    return out;
}

std::string checkRecording(const Options& o, bool ffmpegOnPath) {
    if (o.videoPath.empty()) return {};
    std::string ext = std::filesystem::path(o.videoPath).extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (o.videoLossless && ext != ".mkv") {
        return "--video-lossless writes Matroska: name the video .mkv, not '" + o.videoPath + "'";
    }
    const bool x264 = ext == ".mp4" || ext == ".m4v" || ext == ".mov" || ext == ".mkv";
    if (o.videoPresetGiven && (!x264 || o.videoLossless)) {
        return "--video-preset is the H.264 encoder's, which " +
               std::string(o.videoLossless ? "--video-lossless sets itself"
                                           : "a " + ext + " video does not use") +
               ": it needs .mp4, .m4v, .mov or .mkv";
    }
    if (o.videoConstantRate && (!x264 || o.videoLossless)) {
        return "--video-constant-rate: " +
               std::string(o.videoLossless ? "the lossless video" : "a " + ext + " video") +
               " has every frame already; the option is for H.264 in .mp4, .m4v, .mov or .mkv";
    }
    if (ffmpegOnPath || ext == ".y4m") return {};
    // A run's length: --frames, else the screens it plays, as the progress line counts
    // them; the hidden part and the screens that wait for keys have none.
    std::optional<uint64_t> frames = o.maxFrames;
    if (!frames && o.commandTail.empty()) {
        uint64_t sum = 0;
        bool started = o.fromScreen.empty() && o.screen.empty();
        bool known = true;
        for (const auto& stretch : sequenceStretches()) {
            const std::string_view start = o.screen.empty() ? o.fromScreen : o.screen;
            if (!started && stretch.screen == start) started = true;
            if (!started) continue;
            if (!o.screen.empty() && stretch.screen != o.screen) break;
            sum += stretch.frames;
        }
        if (o.screen == "runHiddenPart" || o.fromScreen == "runHiddenPart" || sum == 0)
            known = false;
        if (known) frames = sum;
    }
    std::string size = "raw video, about 130 MB a second";
    if (frames) {
        // A frame of 1280x960 in 4:2:0, and its line "FRAME", at 70 frames a second.
        const double bytes = static_cast<double>(*frames) * (1280 * 960 * 3 / 2 + 6);
        const double seconds = static_cast<double>(*frames) / 70.0863;
        char text[96];
        const bool gigabytes = bytes >= 1e9;
        std::snprintf(text, sizeof text, ", %.*f %s for the %.0f s of this run",
                      gigabytes && bytes < 1e10 ? 1 : 0, gigabytes ? bytes / 1e9 : bytes / 1e6,
                      gigabytes ? "GB" : "MB", std::max(seconds, 1.0));
        size += text;
    }
    return "--video: no ffmpeg on PATH to write '" + o.videoPath +
           "': install ffmpeg, or name a .y4m video to record without it (" + size + ")";
}

ParseResult parseCommandLine(int argc, const char* const* argv) {
    Parse p(argc, argv);
    if (!readArguments(p)) return std::move(p.result);
    Options& o = p.result.options;
    o.commandTail = joined(p.tail);
    if (!o.help && !o.version && !o.listScreens && !o.manPage) p.result.error = checkCombination(o);
    return std::move(p.result);
}

namespace {

// The window's keys: the controls' own lines, then what the window adds to them.
std::vector<std::pair<std::string, std::string>> hostKeys() {
    std::vector<std::pair<std::string, std::string>> keys;
    for (const ControlHelp& h : controlsHelp()) keys.emplace_back(h.keys, h.meaning);
    keys.emplace_back("the bottom edge",
                      "a timeline of the screens (shown for 2 s after a seek); a click seeks");
    keys.emplace_back("closing the window", "end the program at once");
    return keys;
}

constexpr const char* kOtherKeys =
    "Screenshots and recordings go to $XDG_PICTURES_DIR/retrace (or the pictures folder of "
    "user-dirs.dirs), else the current directory. Every other key reaches the emulated PC's "
    "keyboard (scan codes, typed characters, key repeat); Escape skips the current screen.";

constexpr const char* kExitStatus =
    "0 when the demo ends; 1 on a fatal error of a DOS service (such as a data file that "
    "cannot be read); 2 on a bad command line, key script, data folder or output path, "
    "without a display to open a window on (or when the window's display goes away), when "
    "a frame to dump, a key of --keys or a "
    "checksum moment was never reached, or when a run without a window passes 250000 "
    "frames (a screen waits for keys); 3 when an output (dump, trace, checksums, video, "
    "contact sheet) could not be written in full; 130 on Ctrl+C (143 on SIGTERM, 129 on "
    "SIGHUP).";

constexpr const char* kKeyScript =
    "A key script is a comma-separated list of WHEN:KEY or WHEN:KEY+HOLD. WHEN is a frame "
    "(600) or a screen and the frames after its enter (runAnyKeyScreen+210; its n-th enter "
    "with #n, as in title#2+5). The key goes down at the start of that frame and up HOLD "
    "frames later (2 unless given).";

// Frame lists of --dump-frames and --checksum-frames.
constexpr const char* kFrameLists =
    "A frame list (--dump-frames, the frames of --checksum-frames) is a comma-separated "
    "list of frames (100), ranges (1000-1010, both ends included), steps (every 10: the "
    "frames numbered a multiple of 10) and steps in a range (2000-3000 every 10). Frames "
    "count from 1, the first vertical retrace.";

const std::vector<std::pair<const char*, const char*>>& examples() {
    static const std::vector<std::pair<const char*, const char*>> list{
        {"retrace", "the demo in a window"},
        {"retrace -copper", "the hidden part"},
        {"retrace --screen sphere", "one screen, then the end"},
        {"retrace --headless --frames 2100 --video demo.mp4",
         "the first 30 seconds as a video (through ffmpeg)"},
        {"retrace --contact-sheet sheet.png", "a thumbnail of every screen, in one picture"},
        {"retrace --headless --clock 12:00:00.00 --frames 5000 --dump-frames 'every 1000' "
         "--dump-png frames",
         "frames 1000 to 5000, one in a thousand, as PNG files in frames/"},
        {"retrace --headless --clock 12:00:00.00 --checksums sums --checksum-frames "
         "'every 1,end'",
         "a checksum of every frame of the demo, into sums"},
    };
    return list;
}

// `text` in lines of at most `width` columns, each after `indent` blanks; the first
// line after `first` instead (which the caller has already placed), so that a column
// of text can follow a label.
std::string wrapped(const std::string& text, std::size_t indent, std::size_t firstColumn,
                    std::size_t width = 80) {
    std::string out;
    std::size_t column = firstColumn;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find(' ', from);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(from, end - from);
        const bool lineStart = column <= indent;
        if (!lineStart && column + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        }
        if (column > indent) {
            out += ' ';
            ++column;
        } else if (column < indent) {
            out += std::string(indent - column, ' ');
            column = indent;
        }
        out += word;
        column += word.size();
        from = end + 1;
    }
    return out + "\n";
}

// A label, and its text in a column beside it (below it, when the label is wider).
std::string labelled(const std::string& label, const std::string& text, std::size_t column) {
    std::string out = "  " + label;
    std::size_t at = out.size();
    if (at + 2 > column) {
        out += "\n";
        at = 0;
    }
    return out + wrapped(text, column, at);
}

// Text for roff: a backslash doubled, a leading dot or quote kept from being a request,
// and the minus of an option an ASCII one.
std::string roff(const std::string& text) {
    std::string out;
    // Looks at one character at a time and at the one before it. The start of the text counts as
    // the start of a line, because the function cannot know where the caller will put it.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            // --dump-png becomes \-\-dump\-png; a bare dash could be set as a typographic hyphen,
            // and the option copied from the page would then not work.
            out += "\\-";
        } else if ((c == '.' || c == '\'') && (i == 0 || text[i - 1] == '\n')) {
            // The mark has no width, so the reader sees only the dot. The key row ". (while
            // paused)" needs it.
            out += "\\&";
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string manPage(const std::filesystem::path& dataDir) {
    // No hyphenation and a ragged right edge: an option is never split across lines.
    std::string out =
        ".TH RETRACE 1 \"" RETRACE_RELEASE_DATE "\" \"retrace " RETRACE_VERSION
        "\" \"User Commands\"\n.nh\n.ad l\n"
        ".SH NAME\nretrace \\- a self\\-running VGA demo, on an emulated PC\n"
        ".SH SYNOPSIS\n.B retrace\n[\\fIOPTIONS\\fR] [\\fITAIL\\fR ...]\n"
        ".SH DESCRIPTION\n" +
        roff(
            "A self-running demo of the early 2000s on a small emulated PC of its own (VGA, "
            "keyboard, clock): in a window in real time, or headless for tests, videos and "
            "screenshots. Arguments that are not options form the DOS command tail "
            "(retrace -copper shows the hidden part); -- ends the options. An option that "
            "takes a value is given once.") +
        "\n.SH OPTIONS\n";
    for (const auto& o : optionTable()) {
        out += ".TP\n.B " + roff(o.name);
        if (o.argument) out += " \\fI" + roff(o.argument) + "\\fR";
        out += "\n" + roff(o.help) + "\n";
    }
    out += ".TP\n.B \\-h\\fR, \\fB\\-v\\fR, \\fB\\-V\n" +
           roff("the same as --help, --version and --version") + "\n";
    out += ".SS Frame lists\n" + roff(kFrameLists) + "\n.SS Key scripts\n" + roff(kKeyScript) +
           " " + roff("KEY is one of " + keyNames() + ", typed as itself (x, X, 7).") + "\n";
    out +=
        ".SH SCREENS\nFor \\-\\-screen, \\-\\-from and the SCREEN+N of \\-\\-keys, in any case, "
        "or by a short form.\n";
    for (const ScreenInfo& info : screens()) {
        std::string forms;
        for (std::string_view f : info.shortForms)
            forms += (forms.empty() ? "" : ", ") + std::string(f);
        out += ".TP\n.B " + std::string(info.name) + "\n(" + roff(forms) + ") " +
               roff(std::string(info.description)) + "\n";
    }
    out += ".SH KEYS\nIn the window; they never reach the demo.\n";
    for (const auto& [keys, meaning] : hostKeys()) {
        out += ".TP\n.B " + roff(keys) + "\n" + roff(meaning) + "\n";
    }
    out += ".PP\n" + roff(kOtherKeys) + "\n.SH EXAMPLES\n";
    for (const auto& [command, meaning] : examples()) {
        out += ".TP\n.B " + roff(command) + "\n" + roff(meaning) + "\n";
    }
    out += ".SH EXIT STATUS\n" + roff(kExitStatus) + "\n.SH ENVIRONMENT\n.TP\n.B DISPLAY\n" +
           roff("the X server of the window") + "\n.TP\n.B PATH\n" +
           roff("where ffmpeg is looked for, for --video and Ctrl+R") + "\n.TP\n" +
           ".B XDG_PICTURES_DIR\n" + roff("the folder of screenshots and recordings") +
           "\n.SH FILES\n.TP\n.I " + roff(dataDir.string()) + "\n" +
           roff(
               "the demo's data files, found beside the executable (--data DIR names others). "
               "A file missing there is said before the run, and is read as empty, as the "
               "demo does.") +
           "\n.SH SEE ALSO\n.BR ffmpeg (1),\n.BR ffprobe (1)\n";
    return out;
}

std::string helpText() {
    std::string out =
        "Usage: retrace [OPTIONS] [TAIL ...]\n" +
        wrapped(
            "Plays the Retrace demo. Arguments that are not options form the DOS command "
            "tail (retrace -copper shows the hidden part); -- ends the options.",
            0, 0) +
        "\nOptions:\n";
    for (const auto& s : optionTable()) {
        out += labelled(std::string(s.name) + (s.argument ? std::string(" ") + s.argument : ""),
                        s.help, 26);
    }
    out += "\n" + wrapped(kFrameLists, 0, 0) + "\n" + wrapped(kKeyScript, 0, 0) +
           wrapped("KEY is one of " + keyNames() + ".", 0, 0) +
           "\nScreens, for --screen, --from and the SCREEN+N of --keys (in any case, or by a\n"
           "short form; --list-screens tells more):\n" +
           screenListing(true);
    out += "\nKeys in the window (the host's own; they never reach the demo):\n";
    for (const auto& [keys, meaning] : hostKeys()) out += labelled(keys, meaning, 26);
    out += "\n" + wrapped(kOtherKeys, 0, 0) + "\n" +
           wrapped(std::string("Exit status: ") + kExitStatus, 0, 0);
    return out;
}

}  // namespace retrace::host
