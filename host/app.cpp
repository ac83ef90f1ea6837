#include "host/app.h"

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "driver/sequence.h"
#include "host/capture/ffmpeg.h"
#include "host/capture/video_sink.h"
#include "host/console.h"
#include "host/contact_sheet.h"
#include "host/data_dir.h"
#include "host/key_script.h"
#include "host/options.h"
#include "host/output_file.h"
#include "host/progress.h"
#include "host/screen_names.h"
#include "host/session.h"
#include "host/sinks.h"
#include "host/window.h"
#include "pc/pc.h"
#include "runtime/dos.h"
#include "runtime/draw.h"
#include "runtime/pacing.h"
#include "runtime/services.h"
#include "runtime/text_output.h"
#include "state/demo_state.h"
#include "support/fatal.h"

namespace retrace::host {

namespace {

// Buffers of a megabyte or more (pictures queued for a recording, screenshots, video
// frames) are mapped each for itself and given back as they go. glibc would otherwise
// raise its threshold past them as soon as one is freed, and from then on keep in its
// heap, resident for the rest of the run, the most that a burst of them ever took
// (30 MB more after a few recordings and screenshots from the window).
void keepLargeBuffersApart() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

double hostTimeOfDay() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto sinceSecond = now - std::chrono::system_clock::from_time_t(t);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
           std::chrono::duration<double>(sinceSecond).count();
}

// And it ends by itself: about an hour of the demo's time, while the whole sequence
// takes eight minutes.
constexpr uint64_t kUnattendedFrameLimit = 250000;

int usageError(const std::string& message) {
    host::message(message);
    return 2;
}

}  // namespace

// A fatal error of a DOS service: its name and the prompt on the text screen and on
// standard error; with a window, the program waits for a key as DOS would.
void showFatalError(DisplayServices& services, const std::string& name, bool waitForKey) {
    message(name + "\nHit any key to return to system");
    setMode(services, VideoMode::Text80x25);
    printLine(services, name);
    printLine(services, "Hit any key to return to system");
    if (!waitForKey) return;
    services.pc.clearTypedKeys();
    while (!services.pc.typedKeyWaiting()) retraceWait(services);
}

namespace {

// What the command line names beyond its own syntax: the screens, the key script
// and the data directory. Empty when all is well, else the message.
std::string checkRequest(const Options& options, const std::filesystem::path& dataDir) {
    if (!options.keys.empty()) {
        const KeyScriptResult userScript = parseKeyScript(options.keys);
        if (!userScript.error.empty()) return userScript.error;
    }
    std::error_code ec;
    std::filesystem::directory_iterator probe(dataDir, ec);
    if (ec) return "data directory '" + dataDir.string() + "': " + ec.message();
    return {};
}

// The window first. Without one, a run that asked for a file (a video, a contact
// sheet) renders it headless; a run that only wanted to be watched says what to do
// instead, and renders nothing that nobody asked for. `failed` is set then. Every
// run without a window (headless, a contact sheet, a video recorded headless) gets
// past the screens that wait for keys by itself, unless --keys says otherwise, and
// is given up if it never ends.
std::unique_ptr<FrameSink> openWindowOrFallBack(Options& options, bool& failed) {
    failed = false;
    if (!options.contactSheetPath.empty()) options.headless = true;
    std::unique_ptr<FrameSink> window;
    bool unattended = options.headless;
    if (!options.headless) {
        std::string error;
        window = makeWindowSink(options, error);
        if (!window) {
            if (options.videoPath.empty()) {
                std::fprintf(stderr,
                             "retrace: cannot open a window (%s): set DISPLAY to a running X "
                             "server, or record the demo with --video FILE\n",
                             error.c_str());
                failed = true;
                return nullptr;
            }
            std::fprintf(stderr, "retrace: cannot open a window (%s); recording headless\n",
                         error.c_str());
            options.headless = true;
            unattended = true;
        }
    }
    if (unattended && options.keys.empty()) {
        options.keys = kUnattendedKeys;
        options.unattendedKeys = true;
    }
    if (unattended && !options.maxFrames) options.unattendedFrameLimit = kUnattendedFrameLimit;
    return window;
}

// The headless outputs the options ask for, in the order they see each frame.
// Empty when all could be set up, else the message.
std::string addOutputSinks(Session& session, const Options& options) {
    if (!options.dumpFrames.empty() &&
        (!options.dumpRawDir.empty() || !options.dumpPngDir.empty())) {
        for (const auto& [dir, option] : {std::pair{options.dumpRawDir, "--dump-raw"},
                                          std::pair{options.dumpPngDir, "--dump-png"}}) {
            if (dir.empty()) continue;
            std::error_code ec;
            std::filesystem::create_directories(dir, ec);
            if (ec)
                return std::string(option) + ": cannot create '" + dir.string() +
                       "': " + ec.message();
            if (std::string why = checkOutputPath(dir / "frame-000000"); !why.empty())
                return std::string(option) + ": cannot write in '" + dir.string() + "': " + why;
        }
        session.addSink(std::make_unique<DumpSink>(options.dumpFrames, options.dumpRawDir,
                                                   options.dumpPngDir, options.fourByThree,
                                                   options.hideBorder, options.nearest));
    }
    if (!options.checksumsPath.empty()) {
        std::vector<Moment> moments;
        if (std::string e = parseMoments(options.checksumFrames, moments); !e.empty()) {
            return "--checksum-frames: " + e;
        }
        // A line a frame is many: a file of them is written a buffer at a time.
        auto out = std::make_unique<LineOutput>("--checksums", false);
        if (std::string e; !out->open(options.checksumsPath, e)) return e;
        session.addSink(
            std::make_unique<ChecksumSink>(session, std::move(moments), std::move(out)));
    }
    if (!options.videoPath.empty()) {
        std::string error;
        auto video = makeVideoSink(options, error);
        if (!video) return error;
        session.addSink(std::move(video));
    }
    if (!options.contactSheetPath.empty()) {
        if (std::string why = checkOutputPath(options.contactSheetPath); !why.empty())
            return "--contact-sheet: cannot write '" + options.contactSheetPath + "': " + why;
        session.addSink(std::make_unique<ContactSheetSink>(options.contactSheetPath,
                                                           options.hideBorder, options.nearest));
    }
    return {};
}

// The demo on a fresh PC, to its end, a quit or a fatal error: the exit status.
int playDemo(Session& session, const Options& options, const std::filesystem::path& dataDir,
             bool windowed) {
    setRunInProgress(true);

    // --at (and --from) go to their moment as any seek does, from the program's start.
    if (options.at) session.startAt(*options.at);
    const double clock = options.clockSeconds ? *options.clockSeconds : hostTimeOfDay();
    Pc pc(session, clock);
    // Watched, the whole run is played ahead on a thread of its own, so that a seek far
    // ahead finds a state kept near its moment as one back does.
    // (The page has one thread: its seeks ahead replay.)
    std::unique_ptr<AheadRun> ahead;
#ifndef __EMSCRIPTEN__
    if (windowed && options.screen.empty()) {
        ahead = std::make_unique<AheadRun>(options, clock, dataDir, AheadRun::Where::OwnThread,
                                           &session);
        session.watchAhead(ahead.get());
        // A key of the viewer's took the run elsewhere: played ahead again from there.
        session.onLeftTheRunAhead([&](Session& s) {
            ahead.reset();
            ahead =
                std::make_unique<AheadRun>(options, clock, dataDir, AheadRun::Where::OwnThread, &s);
            s.watchAhead(ahead.get());
        });
    }
#endif
    bool progressAdded = false;
    PlayHooks hooks;
    hooks.checkpoint = [&session](Demo& demo, std::size_t entry, bool inScreen) {
        session.checkpoint(demo, entry, inScreen);
    };
    hooks.eachPass = [&](DisplayServices& services) {
        if (!progressAdded && !windowed && !options.quiet && progressCanShow()) {
            session.addSink(std::make_unique<ProgressSink>(options.screen, options.fromScreen,
                                                           selectsHiddenPart(services),
                                                           options.maxFrames));
        }
        progressAdded = true;
    };
    hooks.fatal = [windowed](DisplayServices& services, const std::string& what) {
        showFatalError(services, what, windowed);
    };
    int status = playSession(session, pc, dataDir, options, hooks);
    if (session.seeking() && !session.seekingForViewer() && (status == 0 || status == 2)) {
        // The run ended on its way to the moment: nothing was shown.
        host::message(session.seekNotReached());
        status = 2;
        session.failRun();
    }
    session.watchAhead(nullptr);
    session.onLeftTheRunAhead({});
    ahead.reset();
    const bool outputsWritten = session.finishSinks(pc.framesCompleted());
    // A sink that found the run wrong (a checksum moment outside its screen, or never
    // reached) fails it: a replay must never pass on mislabelled or missing lines.
    if (session.runFailed()) status = 2;
    // Nothing lost is reported as success.
    if (status == 0 && !outputsWritten) status = kOutputFailedStatus;
    if (!session.writeEnd(pc.framesCompleted(), status) && status == 0)
        status = kOutputFailedStatus;
    return status;
}

}  // namespace

int runProgram(int argc, const char* const* argv) {
    keepLargeBuffersApart();
    reserveStandardStreams();
    handleEndingSignals();
    ParseResult parsed = parseCommandLine(argc, argv);
    if (!parsed.error.empty()) return usageError(parsed.error);
    Options& options = parsed.options;
    if (options.help || options.version || options.listScreens || options.manPage) {
        if (options.help) {
            std::fputs(helpText().c_str(), stdout);
        } else if (options.manPage) {
            const auto dir = options.dataDir ? options.dataDir : findDataDir();
            std::fputs(manPage(dir ? *dir : "share/retrace").c_str(), stdout);
        } else if (options.listScreens) {
            std::fputs(screenListing(false).c_str(), stdout);
        } else {
            const auto dir = options.dataDir ? options.dataDir : findDataDir();
            std::printf("retrace %s\ndata: %s\n", RETRACE_VERSION,
                        dir ? dir->c_str() : "none found beside the executable (--data DIR)");
        }
        errno = 0;
        if (standardOutputWasClosed() || std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "retrace: cannot write standard output: %s\n",
                         standardOutputWasClosed() ? "it is closed" : std::strerror(errno));
            return kOutputFailedStatus;
        }
        return 0;
    }
    const auto foundDataDir = options.dataDir ? options.dataDir : findDataDir();
    if (!foundDataDir) {
        return usageError(
            "no data folder beside the executable (share/retrace next to its folder, or "
            "data/): --data DIR names one");
    }
    const std::filesystem::path dataDir = *foundDataDir;
    if (std::string e = checkRequest(options, dataDir); !e.empty()) return usageError(e);
    if (std::string e = checkRecording(options, !options.videoPath.empty() && onPath("ffmpeg"));
        !e.empty())
        return usageError(e);
    // The demo reads a missing file as empty and creates it so: the user hears of it
    // first.
    if (std::string note = missingDataNote(dataDir); !note.empty()) message(note);

    bool noWindow = false;
    std::unique_ptr<FrameSink> window = openWindowOrFallBack(options, noWindow);
    if (noWindow) return 2;
    Session session(options, parseKeyScript(options.keys).events);
    std::string error;
    if (!session.openTrace(error)) return usageError(error);
    if (std::string e = addOutputSinks(session, options); !e.empty()) return usageError(e);
    const bool windowed = window != nullptr;
    if (window) session.addSink(std::move(window));

    return playDemo(session, options, dataDir, windowed);
}

}  // namespace retrace::host
