#include "host/options.h"

#include <cstdio>
#include <functional>
#include <sstream>

#include "host/screen_names.h"
#include "support/numbers.h"

namespace retrace::host {

namespace {

struct OptionSpec {
    const char* name;
    const char* argument;  // null for a flag
    const char* help;
    // Returns an error message, empty when the value is good.
    std::function<std::string(Options&, const std::string&)> apply;
};

const std::vector<OptionSpec>& optionTable() {
    static const std::vector<OptionSpec> table{
        {"--headless", nullptr, "no window; virtual time runs as fast as the host allows",
         [](Options& o, const std::string&) {
             o.headless = true;
             return std::string();
         }},
        {"--data", "DIR",
         "directory of the data files (default: beside the executable, else the install prefix)",
         [](Options& o, const std::string& v) {
             o.dataDir = v;
             return std::string();
         }},
        {"--clock", "HH:MM:SS.hh", "start the clock at this time of day (repeatable random draws)",
         [](Options& o, const std::string& v) {
             double s = 0;
             if (!parseClock(v, s)) return "--clock: '" + v + "' is not a time HH:MM:SS.hh";
             o.clockSeconds = s;
             return std::string();
         }},
        {"--keys", "SCRIPT",
         "scripted keyboard: WHEN:KEY[+HOLD],... (WHEN a frame or SCREEN[#n]+N)",
         [](Options& o, const std::string& v) {
             o.keys = v;
             return std::string();
         }},
        {"--frames", "N", "end the program after N scanned-out frames, N >= 1 (exit status 0)",
         [](Options& o, const std::string& v) {
             uint64_t n = 0;
             if (!parseUnsigned(v, n)) return "--frames: '" + v + "' is not a frame count";
             if (n == 0) return std::string("--frames: 0: a run has at least 1 frame");
             o.maxFrames = n;
             return std::string();
         }},
        {"--trace", "FILE", "write the event trace, one JSON object a line (- for standard output)",
         [](Options& o, const std::string& v) {
             o.tracePath = v;
             return std::string();
         }},
        {"--dump-frames", "LIST", "frames to dump: 100,200,1000-1010",
         [](Options& o, const std::string& v) {
             if (!parseFrameList(v, o.dumpFrames))
                 return "--dump-frames: '" + v + "' is not a frame list";
             return std::string();
         }},
        {"--dump-raw", "DIR", "write DIR/frame-NNNNNN.raw for each dumped frame (memory and DAC)",
         [](Options& o, const std::string& v) {
             o.dumpRawDir = v;
             return std::string();
         }},
        {"--dump-png", "DIR", "write DIR/frame-NNNNNN.png for each dumped frame, as scanned out",
         [](Options& o, const std::string& v) {
             o.dumpPngDir = v;
             return std::string();
         }},
        {"--aspect", "4:3|dots",
         "--dump-png's shape: 4:3 at 1280x960 as the window shows it, or dot for dot "
         "(default); the contact sheet is 4:3",
         [](Options& o, const std::string& v) {
             if (v != "4:3" && v != "dots") return "--aspect: '" + v + "' is not 4:3 or dots";
             o.fourByThree = v == "4:3";
             return std::string();
         }},
        {"--screen", "NAME",
         "run only that screen, prepared as the sequence prepares it from the clock alone "
         "(what earlier screens leave is rebuilt, not carried: --at NAME+0 is exact), then end",
         [](Options& o, const std::string& v) {
             const auto name = resolveScreen(v);
             if (!name) return "--screen: " + unknownScreen(v);
             o.screen = *name;
             return std::string();
         }},
        {"--from", "NAME", "start the sequence at that screen and play on to the end: --at NAME+0",
         [](Options& o, const std::string& v) {
             const auto name = resolveScreen(v);
             if (!name) return "--from: " + unknownScreen(v);
             o.fromScreen = *name;
             SeekMoment at;
             at.kind = SeekMoment::Kind::Enter;
             at.screen = *name;
             o.at = at;
             return std::string();
         }},
        {"--at", "MOMENT",
         "start at that moment, exactly as the run played through shows it, and play on: "
         "SCREEN+N, after-SCREEN+N, a frame N, or a virtual time M:SS.S",
         [](Options& o, const std::string& v) {
             SeekMoment at;
             if (std::string e = parseSeekMoment(v, at); !e.empty()) return "--at: " + e;
             o.at = at;
             o.atGiven = true;
             return std::string();
         }},
        {"--list-screens", nullptr,
         "list the screens: names, short forms, running times, what they show",
         [](Options& o, const std::string&) {
             o.listScreens = true;
             return std::string();
         }},
        {"--video", "FILE",
         "record every frame at 1280x960: through ffmpeg by extension, or .y4m without it",
         [](Options& o, const std::string& v) {
             o.videoPath = v;
             return std::string();
         }},
        {"--video-preset", "NAME",
         "--video's H.264 preset: ultrafast, superfast, veryfast (default), faster, fast, "
         "medium, slow, slower, veryslow",
         [](Options& o, const std::string& v) {
             for (const char* p : {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium",
                                   "slow", "slower", "veryslow", "placebo"}) {
                 if (v == p) {
                     o.videoPreset = v;
                     return std::string();
                 }
             }
             return "--video-preset: unknown preset '" + v + "'";
         }},
        {"--video-constant-rate", nullptr,
         "--video's H.264 with every frame encoded, repeats too, at one constant rate",
         [](Options& o, const std::string&) {
             o.videoConstantRate = true;
             return std::string();
         }},
        {"--video-lossless", nullptr,
         "--video without loss: RGB H.264 at quantiser 0, in Matroska, at the picture's dot "
         "size (file: .mkv)",
         [](Options& o, const std::string&) {
             o.videoLossless = true;
             return std::string();
         }},
        {"--contact-sheet", "FILE",
         "run headless and write one PNG with a thumbnail of every screen",
         [](Options& o, const std::string& v) {
             o.contactSheetPath = v;
             return std::string();
         }},
        {"--checksums", "FILE",
         "write checksums of video memory, palette and picture at the --checksum-frames",
         [](Options& o, const std::string& v) {
             o.checksumsPath = v;
             return std::string();
         }},
        {"--checksum-frames", "LIST",
         "moments for --checksums: 600,runSphereMapping+20,after-runZoomDistort+5,end",
         [](Options& o, const std::string& v) {
             o.checksumFrames = v;
             return std::string();
         }},
        {"--nearest", nullptr,
         "plain nearest-neighbour scaling instead of sharp bilinear (window, video, sheet)",
         [](Options& o, const std::string&) {
             o.nearest = true;
             return std::string();
         }},
        {"--hide-border", nullptr, "hide the overscan border (window, video, contact sheet)",
         [](Options& o, const std::string&) {
             o.hideBorder = true;
             return std::string();
         }},
        {"--fullscreen", nullptr, "window: start in fullscreen",
         [](Options& o, const std::string&) {
             o.fullscreen = true;
             return std::string();
         }},
        {"--quiet", nullptr, "no progress line on the terminal",
         [](Options& o, const std::string&) {
             o.quiet = true;
             return std::string();
         }},
        {"--man", nullptr, "print this manual as a man page (roff)",
         [](Options& o, const std::string&) {
             o.manPage = true;
             return std::string();
         }},
        {"--help", nullptr, "show this help (also -h)",
         [](Options& o, const std::string&) {
             o.help = true;
             return std::string();
         }},
        {"--version", nullptr, "show the version",
         [](Options& o, const std::string&) {
             o.version = true;
             return std::string();
         }},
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
    return {};
}

}  // namespace

bool parseClock(const std::string& text, double& seconds) {
    int h = 0, m = 0, s = 0, hh = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%2d:%2d:%2d.%2d%c", &h, &m, &s, &hh, &tail) != 4) {
        if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &tail) != 3) return false;
        hh = 0;
    }
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || hh < 0 || hh > 99) return false;
    seconds = ((h * 60.0 + m) * 60.0 + s) + hh / 100.0;
    return true;
}

bool parseFrameList(const std::string& text, std::vector<FrameRange>& out) {
    std::vector<FrameRange> list;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) {
        FrameRange r;
        const auto dash = item.find('-');
        if (dash == std::string::npos) {
            if (!parseUnsigned(item, r.first)) return false;
            r.last = r.first;
        } else if (!parseUnsigned(item.substr(0, dash), r.first) ||
                   !parseUnsigned(item.substr(dash + 1), r.last) || r.last < r.first) {
            return false;
        }
        list.push_back(r);
    }
    if (list.empty()) return false;
    out.insert(out.end(), list.begin(), list.end());
    return true;
}

bool frameListed(const std::vector<FrameRange>& list, uint64_t frame) {
    for (const auto& r : list) {
        if (frame >= r.first && frame <= r.last) return true;
    }
    return false;
}

ParseResult parseCommandLine(int argc, const char* const* argv) {
    ParseResult result;
    std::vector<std::string> tail;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // -h is help, as everywhere; "-- -h" passes it to the demo's command tail.
        if (!optionsEnded && arg == "-h") {
            result.options.help = true;
            continue;
        }
        if (optionsEnded || arg.rfind("--", 0) != 0) {
            tail.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg, value;
        bool hasValue = false;
        if (auto eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        const OptionSpec* spec = nullptr;
        for (const auto& s : optionTable()) {
            if (name == s.name) spec = &s;
        }
        if (!spec) {
            result.error = "unknown option '" + name + "' (see --help)";
            return result;
        }
        if (spec->argument && !hasValue) {
            if (i + 1 >= argc) {
                result.error = name + " needs a value: " + spec->argument;
                return result;
            }
            value = argv[++i];
            // Another option in a value's place is a value forgotten ("--trace
            // --headless"); a file of such a name can still be given as --trace=--x.
            if (value.rfind("--", 0) == 0) {
                result.error = name + " needs a value: " + spec->argument + ", not the option '" +
                               value + "' (" + name + "=" + value + " if that is meant)";
                return result;
            }
        } else if (!spec->argument && hasValue) {
            result.error = name + " takes no value";
            return result;
        }
        if (std::string e = spec->apply(result.options, value); !e.empty()) {
            result.error = e;
            return result;
        }
    }
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (i) result.options.commandTail += ' ';
        result.options.commandTail += tail[i];
    }
    const Options& o = result.options;
    if (!o.help && !o.version && !o.listScreens) result.error = checkCombination(o);
    return result;
}

namespace {

const std::vector<std::pair<const char*, const char*>>& hostKeys() {
    static const std::vector<std::pair<const char*, const char*>> keys{
        {"F12", "screenshot at 4:3, 1280x960, as the window shows it"},
        {"Shift+F12", "screenshot dot for dot, as scanned out (like --dump-png)"},
        {"Pause", "freeze and resume the demo"},
        {". (while paused)", "one frame on"},
        {"PgDn / PgUp", "the next screen / this screen from its start"},
        {"Ctrl+R", "start or stop recording (through ffmpeg)"},
        {"F10 (held)", "fast forward: virtual time at 8x while held"},
        {"F11, Alt+Enter", "toggle fullscreen"},
        {"closing the window, Ctrl+C", "end the program at once"},
    };
    return keys;
}

constexpr const char* kOtherKeys =
    "Screenshots and recordings go to $XDG_PICTURES_DIR/retrace (or the pictures folder\n"
    "of user-dirs.dirs), else the current directory. Every other key reaches the emulated\n"
    "PC's keyboard (scan codes, typed characters, key repeat); Escape skips the current\n"
    "screen.";

constexpr const char* kExitStatus =
    "0 when the demo ends, 1 on a fatal error of a DOS service (such as a\n"
    "data file that cannot be read), 2 on a bad command line, key script, data directory\n"
    "or output path, or without a display to open a window on (or a run without a window\n"
    "that passes 250000 frames: a screen waits for keys), 3 when an output (dump, trace,\n"
    "checksums, video, contact sheet) could not be written in full, 130 on Ctrl+C (143\n"
    "on SIGTERM, 129 on SIGHUP).";

// Text for roff: a backslash doubled, a leading dot or quote kept from being a request,
// and the minus of an option an ASCII one.
std::string roff(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if ((c == '.' || c == '\'') && (i == 0 || text[i - 1] == '\n')) {
            out += "\\&";
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string manPage() {
    std::string out =
        ".TH RETRACE 6 \"\" \"retrace " RETRACE_VERSION
        "\" \"Games\"\n"
        ".SH NAME\nretrace \\- a self-running VGA demo, on an emulated PC\n"
        ".SH SYNOPSIS\n.B retrace\n[\\fIOPTIONS\\fR] [\\fITAIL\\fR ...]\n"
        ".SH DESCRIPTION\n" +
        roff(
            "A self-running demo of the early 2000s on a small emulated PC of its own (VGA, "
            "keyboard, clock): in a window in real time, or headless for tests, videos and "
            "screenshots. Arguments that are not options form the DOS command tail "
            "(retrace -copper shows the hidden part); -- ends the options.") +
        "\n.SH OPTIONS\n";
    for (const auto& o : optionTable()) {
        out += ".TP\n.B " + roff(o.name);
        if (o.argument) out += " \\fI" + roff(o.argument) + "\\fR";
        out += "\n" + roff(o.help) + "\n";
    }
    out +=
        ".SH SCREENS\nFor --screen, --from and the SCREEN+N of --keys, in any case, or by a "
        "short form.\n";
    for (const ScreenInfo& info : screenTable()) {
        std::string forms;
        for (std::string_view f : info.shortForms)
            forms += (forms.empty() ? "" : ", ") + std::string(f);
        out += ".TP\n.B " + std::string(info.name) + "\n(" + roff(forms) + ") " +
               roff(std::string(info.description)) + "\n";
    }
    out += ".SH KEYS\n";
    for (const auto& [keys, meaning] : hostKeys()) {
        out += ".TP\n.B " + roff(keys) + "\n" + roff(meaning) + "\n";
    }
    out += ".PP\n" + roff(kOtherKeys) + "\n.SH EXIT STATUS\n" + roff(kExitStatus) +
           "\n.SH FILES\n.TP\n.I /usr/share/retrace\n" +
           roff(
               "the data files (found beside the executable, then in the install prefix; "
               "--data DIR names others)") +
           "\n";
    return out;
}

std::string helpText() {
    std::string out =
        "Usage: retrace [OPTIONS] [TAIL ...]\n"
        "Plays the Retrace demo. Arguments that are not options form the DOS command tail\n"
        "(retrace -copper shows the hidden part); -- ends the options.\n\nOptions:\n";
    for (const auto& s : optionTable()) {
        std::string left =
            std::string("  ") + s.name + (s.argument ? std::string(" ") + s.argument : "");
        if (left.size() < 30)
            left.resize(30, ' ');
        else
            left += "  ";
        out += left + s.help + "\n";
    }
    out +=
        "\nScreens, for --screen, --from and the SCREEN+N of --keys (in any case, or by a short\n"
        "form; --list-screens tells more):\n" +
        screenListing(true);
    out += "\nKeys in the window (the host's own; they never reach the demo):\n";
    for (const auto& [keys, meaning] : hostKeys()) {
        std::string left = std::string("  ") + keys;
        left.resize(31, ' ');
        out += left + meaning + "\n";
    }
    out += std::string(kOtherKeys) + "\n\nExit status: " + kExitStatus + "\n";
    return out;
}

}  // namespace retrace::host
