// The real window, under a virtual X server started for these tests: it opens and
// presents frames, its screenshots are the headless dumps, closing it or Ctrl+C
// ends the run at once, Pause freezes virtual time, and scripted keys give the
// trace they give headless.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <png.h>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "host/scaler.h"
#include "host/sdl/x11.h"
#include "pc/scan_timing.h"
#include "tests/support/run_program.h"
#include "tests/support/trace.h"

// Last: Xlib's macros (None, Bool, Status, True) would trip the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace retrace {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::eventually;
using testing::readFile;
using testing::scratchDir;

// The times `text` occurs in `in`.
std::size_t occurrences(const std::string& in, std::string_view text) {
    std::size_t n = 0;
    for (auto at = in.find(text); at != std::string::npos; at = in.find(text, at + 1)) ++n;
    return n;
}

// A line of the window's heartbeat (RETRACE_HEARTBEAT): a turn of its loop, at a
// moment of the wall clock, with the frame the run stands at.
struct Beat {
    int64_t ns = 0;
    uint64_t frame = 0;
};

// The few Xlib calls the tests make, loaded at run time so that the test binary
// does not link the X library.
struct Xlib {
    void* lib = nullptr;
    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XCloseDisplay) closeDisplay = nullptr;
    decltype(&XDefaultRootWindow) defaultRootWindow = nullptr;
    decltype(&XQueryTree) queryTree = nullptr;
    decltype(&XFetchName) fetchName = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XInternAtom) internAtom = nullptr;
    decltype(&XSendEvent) sendEvent = nullptr;
    decltype(&XFlush) flush = nullptr;
    decltype(&XKeysymToKeycode) keysymToKeycode = nullptr;
    decltype(&XGetWindowAttributes) getWindowAttributes = nullptr;
    decltype(&XGetImage) getImage = nullptr;
    decltype(&XSetErrorHandler) setErrorHandler = nullptr;
    decltype(&XCreateSimpleWindow) createSimpleWindow = nullptr;
    decltype(&XDestroyWindow) destroyWindow = nullptr;
    decltype(&XMapWindow) mapWindow = nullptr;
    decltype(&XSync) sync = nullptr;

    bool load() {
        lib = dlopen("libX11.so.6", RTLD_NOW);
        if (!lib) return false;
        const auto get = [&](auto& f, const char* name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(lib, name));
            return f != nullptr;
        };
        return get(openDisplay, "XOpenDisplay") && get(closeDisplay, "XCloseDisplay") &&
               get(defaultRootWindow, "XDefaultRootWindow") && get(queryTree, "XQueryTree") &&
               get(fetchName, "XFetchName") && get(free, "XFree") &&
               get(internAtom, "XInternAtom") && get(sendEvent, "XSendEvent") &&
               get(flush, "XFlush") && get(keysymToKeycode, "XKeysymToKeycode") &&
               get(getWindowAttributes, "XGetWindowAttributes") && get(getImage, "XGetImage") &&
               get(setErrorHandler, "XSetErrorHandler") &&
               get(createSimpleWindow, "XCreateSimpleWindow") &&
               get(destroyWindow, "XDestroyWindow") && get(mapWindow, "XMapWindow") &&
               get(sync, "XSync");
    }
};

// One virtual X server for the whole test process, on a display number it picks.
class VirtualDisplay {
  public:
    static VirtualDisplay& get() {
        static VirtualDisplay d;
        return d;
    }
    bool ready() const { return !name_.empty(); }
    const std::string& why() const { return why_; }
    const std::string& name() const { return name_; }
    Xlib& x() { return x_; }
    Display* display() { return display_; }

    ~VirtualDisplay() {
        // A child of the tests' that ends through exit() leaves the server to them.
        if (getpid() != owner_) return;
        if (display_) x_.closeDisplay(display_);
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }

  private:
    VirtualDisplay() {
        if (std::system("command -v Xvfb > /dev/null 2>&1") != 0) {
            why_ = "Xvfb is not installed (scripts/install-deps installs it)";
            return;
        }
        if (!x_.load()) {
            why_ = "libX11.so.6 cannot be loaded";
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) return;
        server_ = fork();
        if (server_ == 0) {
            close(fds[0]);
            const int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) {
            why_ = "Xvfb did not start";
            return;
        }
        const std::string name = ":" + number;
        display_ = x_.openDisplay(name.c_str());
        if (!display_) {
            why_ = "cannot connect to Xvfb on " + name;
            return;
        }
        // A window that went away between finding it and sending it an event is
        // the test's failure to report, not a reason for Xlib to end the process.
        x_.setErrorHandler([](Display*, XErrorEvent*) { return 0; });
        name_ = name;
    }

    Xlib x_;
    pid_t owner_ = getpid();
    pid_t server_ = -1;
    Display* display_ = nullptr;
    std::string name_, why_;
};

// The program, started in the background with a window on the virtual display.
class WindowedRun {
  public:
    WindowedRun(const std::string& arguments, const std::filesystem::path& dir) : dir_(dir) {
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            setenv("DISPLAY", VirtualDisplay::get().name().c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("XDG_PICTURES_DIR", (dir / "pictures").c_str(), 1);
            setenv("RETRACE_HEARTBEAT", (dir / "beats").c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            // Under the sanitizers: the system libraries a window brings in (D-Bus,
            // GL drivers that are unloaded again) keep allocations to the end, which
            // the leak check would count against the program.
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            const std::string command = std::string("exec '") + RETRACE_EXECUTABLE + "' " +
                                        arguments + " > out 2> err < /dev/null";
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~WindowedRun() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // The exit status, or nothing if the program is still running after `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        while (!status_) {
            int raw = 0;
            if (waitpid(pid_, &raw, WNOHANG) == pid_) {
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            } else if (Clock::now() >= until) {
                break;
            } else {
                std::this_thread::sleep_for(5ms);
            }
        }
        return status_;
    }
    std::string err() const { return readFile(dir_ / "err"); }
    std::string out() const { return readFile(dir_ / "out"); }
    std::vector<Beat> beats() const {
        std::vector<Beat> all;
        std::istringstream in(readFile(dir_ / "beats"));
        long long ns = 0;
        unsigned long long frame = 0, cpu = 0;
        for (std::string line; std::getline(in, line);) {
            if (std::sscanf(line.c_str(), "%lld %llu %llu", &ns, &frame, &cpu) == 3)
                all.push_back({ns, frame});
        }
        return all;
    }
    // The frame the run stood at in the window's last turn (0 before its first).
    uint64_t frame() const {
        const auto all = beats();
        return all.empty() ? 0 : all.back().frame;
    }
    // Until the screenshots said written on standard error are `n`.
    bool waitForScreenshots(std::size_t n) {
        return eventually([&] {
            return occurrences(err(), "screenshot of frame ") >= n || wait(0ms).has_value();
        });
    }
    // Until the window's own clock has gone `span` on from its last turn.
    bool waitForItsTime(std::chrono::milliseconds span) {
        if (!eventually([&] { return !beats().empty(); })) return false;
        const int64_t until = beats().back().ns + std::chrono::nanoseconds(span).count();
        return eventually([&] {
            const auto now = beats();
            return now.back().ns >= until || wait(0ms).has_value();
        });
    }
    // Until `text` has been said on standard error `n` times.
    bool waitForSaid(std::string_view text, std::size_t n = 1) {
        return eventually([&] { return occurrences(err(), text) >= n || wait(0ms).has_value(); });
    }

  private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

Window findWindow(Xlib& x, Display* d, Window parent, const char* title) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (!x.queryTree(d, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (x.fetchName(d, children[i], &name) && name) {
            XWindowAttributes a{};
            if (std::string(name).rfind(title, 0) == 0 &&
                x.getWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) {
                found = children[i];
            }
            x.free(name);
        }
        if (!found) found = findWindow(x, d, children[i], title);
    }
    if (children) x.free(children);
    return found;
}

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!VirtualDisplay::get().ready()) GTEST_SKIP() << VirtualDisplay::get().why();
    }
    Xlib& x() { return VirtualDisplay::get().x(); }
    Display* d() { return VirtualDisplay::get().display(); }

    Window waitForWindow(WindowedRun& run) {
        const auto until = Clock::now() + 60s;
        while (Clock::now() < until) {
            if (Window w = findWindow(x(), d(), x().defaultRootWindow(d()), "Retrace")) return w;
            if (run.wait(0ms)) break;
            std::this_thread::sleep_for(20ms);
        }
        return 0;
    }

    // Until the window's title is `title` (the run paused or resumed, as the window has
    // taken it).
    bool waitForTitle(Window w, std::string_view title) {
        return eventually([&] {
            char* name = nullptr;
            bool found = false;
            if (x().fetchName(d(), w, &name) && name) {
                found = std::string_view(name) == title;
                x().free(name);
            }
            return found;
        });
    }

    // Until the window has taken every event sent to it so far: the server has them all
    // once a round trip to it is back, and the window reads what it has at each turn of
    // its loop (a frame, or a wait while paused), so three turns on it has read them.
    bool taken(WindowedRun& run) {
        x().sync(d(), False);
        const std::size_t turns = run.beats().size();
        return eventually([&] { return run.beats().size() >= turns + 3; });
    }

    void sendKey(Window w, KeySym sym, std::initializer_list<int> types = {KeyPress, KeyRelease},
                 std::chrono::milliseconds gap = 60ms) {
        for (const int type : types) {
            XEvent e{};
            e.xkey.type = type;
            e.xkey.display = d();
            e.xkey.window = w;
            e.xkey.root = x().defaultRootWindow(d());
            e.xkey.same_screen = True;
            e.xkey.keycode = x().keysymToKeycode(d(), sym);
            // Each event a time of its own: a release and a press of one key with the
            // same time, both queued before the window reads them (a slow build, a
            // loaded machine), are taken by the window for the key's auto-repeat, so a
            // second Pause or F11 would be lost.
            e.xkey.time = nextEventTimeMs_ += 100;
            x().sendEvent(d(), w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
            x().flush(d());
            std::this_thread::sleep_for(gap);
        }
    }

    // Ctrl+R: a recording starts or stops.
    void ctrlR(Window w) {
        sendKey(w, XK_Control_L, {KeyPress});
        sendKey(w, XK_r);
        sendKey(w, XK_Control_L, {KeyRelease});
    }

    // Shift+F12: the dot-exact screenshot, cheap enough in a sanitized build that the
    // events after it are not held up (the 4:3 one is scaled first).
    void dotShot(Window w) {
        sendKey(w, XK_Shift_L, {KeyPress});
        sendKey(w, XK_F12);
        sendKey(w, XK_Shift_L, {KeyRelease});
    }

    // The pointer moved to (px, py) of the window, and with `click` the left button
    // pressed and let go there.
    void sendPointer(Window w, int px, int py, bool click) {
        std::vector<int> types{MotionNotify};
        if (click) types.insert(types.end(), {ButtonPress, ButtonRelease});
        for (const int type : types) {
            XEvent e{};
            e.type = type;
            e.xany.display = d();
            e.xany.window = w;
            long mask = PointerMotionMask;
            if (type == MotionNotify) {
                e.xmotion.root = x().defaultRootWindow(d());
                e.xmotion.x = px;
                e.xmotion.y = py;
                e.xmotion.same_screen = True;
                e.xmotion.time = nextEventTimeMs_ += 100;
            } else {
                e.xbutton.root = x().defaultRootWindow(d());
                e.xbutton.x = px;
                e.xbutton.y = py;
                e.xbutton.button = Button1;
                e.xbutton.same_screen = True;
                e.xbutton.time = nextEventTimeMs_ += 100;
                mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
            }
            x().sendEvent(d(), w, True, mask, &e);
            x().flush(d());
            std::this_thread::sleep_for(30ms);
        }
    }

    void closeWindow(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = x().internAtom(d(), "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(x().internAtom(d(), "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        x().sendEvent(d(), w, False, NoEventMask, &e);
        x().flush(d());
    }

    // The whole window as 0x00RRGGBB, row by row; or its `rows` rows from `top` on.
    std::vector<uint32_t> shown(Window w, int& width, int& height, int top = 0, int rows = 0) {
        XWindowAttributes a{};
        x().getWindowAttributes(d(), w, &a);
        width = a.width;
        height = a.height;
        std::vector<uint32_t> pixels;
        if (rows == 0) rows = a.height - top;
        XImage* image = x().getImage(d(), w, 0, top, a.width, rows, AllPlanes, ZPixmap);
        if (!image) return pixels;
        for (int y = 0; y < image->height; ++y) {
            for (int x0 = 0; x0 < image->width; ++x0)
                pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x0, y)) & 0xFFFFFF);
        }
        XDestroyImage(image);
        return pixels;
    }

    // Pixels of the window that are not black, in its middle third.
    int litPixels(Window w) {
        XWindowAttributes a{};
        x().getWindowAttributes(d(), w, &a);
        XImage* image = x().getImage(d(), w, a.width / 3, a.height / 3, a.width / 3, a.height / 3,
                                     AllPlanes, ZPixmap);
        if (!image) return 0;
        int lit = 0;
        for (int y = 0; y < image->height; y += 4) {
            for (int x0 = 0; x0 < image->width; x0 += 4) lit += XGetPixel(image, x0, y) != 0;
        }
        XDestroyImage(image);
        return lit;
    }

  private:
    Time nextEventTimeMs_ = 0;
};

// Where a run in `dir` puts its screenshots and recordings.
std::filesystem::path picturesOf(const std::filesystem::path& dir) {
    return dir / "pictures" / "retrace";
}

// Until the trace holds `n` lines that contain `text`: a seek replays frames before the
// window goes on, for long in a sanitized build.
bool waitForTraceLines(const std::filesystem::path& trace, std::string_view text, std::size_t n) {
    return eventually([&] { return occurrences(readFile(trace), text) >= n; }, 120s);
}

// The screenshots of a run in `dir` (F12's at 4:3, or Shift+F12's `-dots`), by frame
// number.
std::vector<uint64_t> screenshots(const std::filesystem::path& dir, const std::string& kind = "") {
    std::vector<uint64_t> frames;
    const std::regex name(R"(retrace-frame-(\d{6}))" + kind + R"(\.png)");
    if (!std::filesystem::is_directory(picturesOf(dir))) return frames;
    for (const auto& entry : std::filesystem::directory_iterator(picturesOf(dir))) {
        std::smatch m;
        const std::string file = entry.path().filename().string();
        if (std::regex_match(file, m, name)) frames.push_back(std::stoull(m[1]));
    }
    std::sort(frames.begin(), frames.end());
    return frames;
}

// A frame number as the screenshots' and the dumps' file names write it.
std::string sixDigits(uint64_t frame) {
    const std::string digits = std::to_string(frame);
    return std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits;
}

TEST_F(WindowTest, PresentsFramesAndItsScreenshotIsTheHeadlessDump) {
    const auto dir = scratchDir("window-shot");
    // The circle blobs change in every frame, so only the very frame matches.
    // It ends by itself after 600 frames (8.6 s), long after the screenshots' keys.
    WindowedRun run("--clock 12:00:00.00 --screen runCircleBlobs --frames 600", dir);
    const Window w = waitForWindow(run);
    ASSERT_NE(w, 0u) << run.err();
    EXPECT_TRUE(eventually([&] { return litPixels(w) > 100; })) << "the window shows nothing";
    sendKey(w, XK_F12);
    ASSERT_TRUE(run.waitForScreenshots(1)) << run.err();
    dotShot(w);
    ASSERT_EQ(run.wait(60s), 0) << run.err();
    // F12 is the 4:3 picture that --aspect 4:3 dumps, Shift+F12 the dot-exact one.
    for (const bool fourByThree : {true, false}) {
        const auto shots = screenshots(dir, fourByThree ? "" : "-dots");
        ASSERT_EQ(shots.size(), 1u) << run.err();
        const std::string frame = sixDigits(shots[0]);
        const auto taken =
            picturesOf(dir) / ("retrace-frame-" + frame + (fourByThree ? "" : "-dots") + ".png");
        // Said on standard error with the whole path.
        EXPECT_NE(run.err().find(taken.string()), std::string::npos) << run.err();
        const auto dumps = dir / (fourByThree ? "dump-4x3" : "dump");
        const auto headless = testing::runRetrace(
            "--headless --clock 12:00:00.00 --screen runCircleBlobs --frames 600 "
            "--dump-frames " +
                std::to_string(shots[0]) + " --dump-png '" + dumps.string() + "'" +
                (fourByThree ? " --aspect 4:3" : ""),
            "window-shot");
        ASSERT_EQ(headless.status, 0) << headless.err;
        const std::string dumped = readFile(dumps / ("frame-" + frame + ".png"));
        ASSERT_FALSE(dumped.empty());
        EXPECT_TRUE(readFile(taken) == dumped) << taken;
    }
}

TEST_F(WindowTest, F3ShowsTheXrayViewAndItsScreenshotIsTheHeadlessXrayDump) {
    const auto dir = scratchDir("window-xray");
    WindowedRun run("--clock 12:00:00.00 --screen runCircleBlobs --frames 600", dir);
    const Window w = waitForWindow(run);
    ASSERT_NE(w, 0u) << run.err();
    sendKey(w, XK_F3);
    // The view on, and a frame of it kept, before the screenshot.
    ASSERT_TRUE(taken(run)) << run.err();
    sendKey(w, XK_F12);
    ASSERT_EQ(run.wait(60s), 0) << run.err();
    const auto shots = screenshots(dir);
    ASSERT_EQ(shots.size(), 1u) << run.err();
    const std::string frame = sixDigits(shots[0]);
    const auto headless = testing::runRetrace(
        "--headless --clock 12:00:00.00 --screen runCircleBlobs --frames 600 --xray "
        "--aspect 4:3 --dump-frames " +
            std::to_string(shots[0]) + " --dump-png '" + (dir / "dump").string() + "'",
        "window-xray");
    ASSERT_EQ(headless.status, 0) << headless.err;
    const std::string dumped = readFile(dir / "dump" / ("frame-" + frame + ".png"));
    ASSERT_FALSE(dumped.empty());
    EXPECT_TRUE(readFile(picturesOf(dir) / ("retrace-frame-" + frame + ".png")) == dumped);
}

// Closing the window ends the run at once; SIGINT, and Ctrl+C in the window, end it as
// an interrupt, with a recording under way closed whole.
TEST_F(WindowTest, ClosingTheWindowOrCtrlCEndsTheRunAtOnce) {
    const bool ffmpeg = std::system("command -v ffmpeg > /dev/null 2>&1") == 0;
    for (const char* how : {"close", "sigint", "ctrl+c"}) {
        SCOPED_TRACE(how);
        const std::string way = how;
        const auto dir = scratchDir("window-" + std::string(way == "ctrl+c" ? "ctrl-c" : how));
        WindowedRun run("--clock 12:00:00.00 --screen runSphereMapping --trace trace", dir);
        const Window w = waitForWindow(run);
        ASSERT_NE(w, 0u) << run.err();
        // The screen under way: the run's own handling of SIGINT is in place.
        ASSERT_TRUE(waitForTraceLines(dir / "trace", R"("event":"enter")", 1)) << run.err();
        ASSERT_TRUE(taken(run)) << run.err();
        if (way == "ctrl+c" && ffmpeg) {
            ctrlR(w);
            ASSERT_TRUE(run.waitForSaid("recording to ")) << run.err();
        }
        const uint64_t shown = run.frame();
        if (way == "close") {
            closeWindow(w);
        } else if (way == "sigint") {
            kill(run.pid(), SIGINT);
        } else {
            sendKey(w, XK_Control_L, {KeyPress});
            sendKey(w, XK_c, {KeyPress}, 0ms);
        }
        // (ffmpeg takes its time to finish the recording's file.)
        const auto status = run.wait(60s);
        ASSERT_TRUE(status) << "still running";
        const int expected = way == "close" ? 0 : 130;
        EXPECT_EQ(*status, expected) << run.err();
        const std::string trace = readFile(dir / "trace");
        EXPECT_NE(trace.find("\"status\":" + std::to_string(expected) + "}"), std::string::npos);
        // At once: within a second of the demo (70 frames) of the frame on show when asked.
        const auto events = testing::parseTrace(trace);
        ASSERT_FALSE(events.empty()) << trace;
        EXPECT_EQ(events.back().event, "end") << trace;
        EXPECT_LE(events.back().frame, shown + 70) << trace;
        if (way == "ctrl+c" && ffmpeg) {
            EXPECT_NE(run.err().find("repeats left out"), std::string::npos) << run.err();
        }
    }
}

TEST_F(WindowTest, PauseFreezesVirtualTimeAndFastForwardRunsItEightTimesAsFast) {
    const auto dir = scratchDir("window-pause");
    WindowedRun run("--clock 12:00:00.00 --screen runSphereMapping --trace trace", dir);
    const Window w = waitForWindow(run);
    ASSERT_NE(w, 0u) << run.err();
    sendKey(w, XK_Pause);
    ASSERT_TRUE(waitForTitle(w, "Retrace (paused: Pause resumes, . steps)")) << run.err();
    dotShot(w);
    ASSERT_TRUE(run.waitForScreenshots(1)) << run.err();
    ASSERT_TRUE(run.waitForItsTime(700ms)) << run.err();
    dotShot(w);
    ASSERT_TRUE(run.waitForScreenshots(2)) << run.err();
    // The window's turns in half a second after the resume, and in half a second of fast
    // forward (F10 held), each stretch known by the title.
    sendKey(w, XK_Pause);
    ASSERT_TRUE(waitForTitle(w, "Retrace")) << run.err();
    const std::size_t normalFrom = run.beats().size();
    ASSERT_TRUE(run.waitForItsTime(500ms)) << run.err();
    const std::size_t normalTo = run.beats().size();
    dotShot(w);
    sendKey(w, XK_F10, {KeyPress});
    ASSERT_TRUE(waitForTitle(w, "Retrace (fast forward)")) << run.err();
    const std::size_t fastFrom = run.beats().size();
    ASSERT_TRUE(run.waitForItsTime(500ms)) << run.err();
    const std::size_t fastTo = run.beats().size();
    sendKey(w, XK_F10, {KeyRelease});
    dotShot(w);
    ASSERT_TRUE(run.waitForScreenshots(4)) << run.err();
    closeWindow(w);
    ASSERT_EQ(run.wait(60s), 0) << run.err();
    // Two screenshots of one frozen frame (the second overwrites the first), one
    // after the resume, and one after fast forward.
    const auto shots = screenshots(dir, "-dots");
    ASSERT_EQ(shots.size(), 3u) << run.err();
    const std::string err = run.err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 4) << err;
    // The wall clock's time of a frame, the median over a stretch of the window's turns
    // (a turn the machine held up is a turn among many).
    const auto beats = run.beats();
    const auto msPerFrame = [&](std::size_t from, std::size_t to) {
        std::vector<double> each;
        for (std::size_t i = from + 1; i < to && i < beats.size(); ++i) {
            if (beats[i].frame > beats[i - 1].frame)
                each.push_back(static_cast<double>(beats[i].ns - beats[i - 1].ns) / 1e6 /
                               static_cast<double>(beats[i].frame - beats[i - 1].frame));
        }
        if (each.empty()) return 0.0;
        std::nth_element(each.begin(), each.begin() + each.size() / 2, each.end());
        return each[each.size() / 2];
    };
    const double normal = msPerFrame(normalFrom, normalTo), fast = msPerFrame(fastFrom, fastTo);
    EXPECT_NEAR(normal, 14.3, 2.0);  // 70 frames a second
    // 8 times as fast (1.8 ms), less what a slow (sanitized) build keeps up with.
    EXPECT_GT(fast, 0.0);
    EXPECT_LE(fast, normal / 2);
}

// The port holds only the last code: a key pressed and let go between two frames
// must still show its make code to the next poll, or a quick tap of Escape is lost.
TEST_F(WindowTest, AKeyTappedWithinOneFrameIsStillSeen) {
    const auto dir = scratchDir("window-tap");
    WindowedRun run("--clock 12:00:00.00 --screen runSphereMapping --trace trace", dir);
    const Window w = waitForWindow(run);
    ASSERT_NE(w, 0u) << run.err();
    ASSERT_TRUE(waitForTraceLines(dir / "trace", R"("event":"enter")", 1)) << run.err();
    sendKey(w, XK_Escape, {KeyPress, KeyRelease}, 0ms);
    ASSERT_EQ(run.wait(60s), 0) << run.err();
    EXPECT_NE(readFile(dir / "trace").find("\"leave\",\"screen\":\"runSphereMapping\""),
              std::string::npos)
        << readFile(dir / "trace");
}

// The any-key screen ends on any typed key: the host's keys must not end it, an
// ordinary one must.
TEST_F(WindowTest, HostKeysStayOutOfThePcAndOtherKeysGetIn) {
    const auto dir = scratchDir("window-any-key");
    WindowedRun run("--clock 12:00:00.00 --screen runAnyKeyScreen --trace trace", dir);
    const Window w = waitForWindow(run);
    ASSERT_NE(w, 0u) << run.err();
    ASSERT_TRUE(waitForTraceLines(dir / "trace", R"("event":"enter")", 1)) << run.err();
    for (const KeySym host : {XK_F12, XK_F11, XK_F11, XK_F10, XK_Pause, XK_Pause}) sendKey(w, host);
    // All taken, and half a second of the demo (35 frames) on for the screen to end if
    // one of them had got in.
    ASSERT_TRUE(taken(run)) << run.err();
    const uint64_t after = run.frame() + 35;
    ASSERT_TRUE(eventually([&] { return run.frame() >= after; })) << run.err();
    EXPECT_EQ(readFile(dir / "trace").find("\"leave\""), std::string::npos);
    sendKey(w, XK_a);
    ASSERT_EQ(run.wait(60s), 0) << run.err();
    EXPECT_NE(readFile(dir / "trace").find("\"leave\",\"screen\":\"runAnyKeyScreen\""),
              std::string::npos)
        << readFile(dir / "trace");
}

// SDL wakes its wait for events (the paused window's) with a message to its window on
// a second connection: closed while paused, the window can be gone by the time the
// server takes that message, on a loaded machine. That ends nothing, with SDL's video
// on or ended; any other X error still ends the program as Xlib ends it.
TEST_F(WindowTest, AMessageToAWindowAlreadyGoneEndsNothing) {
    struct Row {
        const char* what;
        bool message;  // else the gone window is mapped
        int status;
        const char* said;
    };
    for (const Row& row : {Row{"a message to it", true, 0, ""},
                           Row{"mapping it", false, 1, "BadWindow (invalid Window parameter)"}}) {
        SCOPED_TRACE(row.what);
        const auto err = scratchDir("window-gone") / "err";
        const pid_t child = fork();
        if (child == 0) {
            const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
            x().setErrorHandler(nullptr);  // Xlib's own, as the player starts with
            host::keepMessagesToGoneWindowsQuiet();
            const auto provoke = [&] {
                Display* first = x().openDisplay(VirtualDisplay::get().name().c_str());
                Display* second = x().openDisplay(VirtualDisplay::get().name().c_str());
                if (!first || !second) _exit(100);
                const Window gone = x().createSimpleWindow(first, x().defaultRootWindow(first), 0,
                                                           0, 8, 8, 0, 0, 0);
                x().destroyWindow(first, gone);
                x().sync(first, False);
                if (row.message) {
                    XEvent e{};
                    e.xclient.type = ClientMessage;
                    e.xclient.window = gone;
                    e.xclient.format = 32;
                    x().sendEvent(second, gone, False, NoEventMask, &e);
                } else {
                    x().mapWindow(second, gone);
                }
                x().sync(second, False);
                x().closeDisplay(second);
                x().closeDisplay(first);
            };
            setenv("DISPLAY", VirtualDisplay::get().name().c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) _exit(101);
            provoke();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            provoke();
            _exit(0);
        }
        int raw = 0;
        ASSERT_EQ(waitpid(child, &raw, 0), child);
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), row.status) << readFile(err);
        const std::string said = readFile(err);
        if (*row.said) {
            EXPECT_NE(said.find(row.said), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "");
        }
    }
}

TEST_F(WindowTest, ScriptedKeysGiveTheTraceTheyGiveHeadless) {
    const std::string args =
        "--clock 12:00:00.00 --screen runSphereMapping --keys 'runSphereMapping+50:esc' --trace -";
    const auto dir = scratchDir("window-keys");
    WindowedRun run(args, dir);
    ASSERT_EQ(run.wait(60s), 0) << run.err();
    const auto headless = testing::runRetrace("--headless " + args, "window-keys");
    ASSERT_EQ(headless.status, 0) << headless.err;
    EXPECT_NE(headless.out.find("\"leave\""), std::string::npos) << headless.out;
    EXPECT_EQ(run.out(), headless.out);
}

}  // namespace
}  // namespace retrace

namespace retrace {
namespace {

// The viewer's keys: while paused, "." steps one frame; PgDn plays the next screen and
// PgUp the current one from its start, as --from would, which the trace shows; Ctrl+R
// starts and stops a recording in the pictures folder.
// The picture of the 320x200x256 mode that a dot-exact dump shows, each colour back to
// the DAC's 6 bits; empty when the file is not such a dump.
Picture pictureOfDots(const std::filesystem::path& png) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png.c_str())) return p;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return p;
    const ScanTiming& t = scanTiming(VideoMode::Vga320x200x256);
    if (image.width != static_cast<png_uint_32>(t.pictureWidth() * t.dotsPerPixel) ||
        image.height != static_cast<png_uint_32>(t.pictureHeight()))
        return p;
    uint8_t to6[256] = {};
    for (int v = 0; v < 64; ++v) to6[expand6to8(static_cast<uint8_t>(v))] = static_cast<uint8_t>(v);
    p.mode = VideoMode::Vga320x200x256;
    p.width = t.pictureWidth();
    p.height = t.pictureHeight();
    p.dotsPerPixel = t.dotsPerPixel;
    p.borderLeft = t.sideBorderPixels();
    p.borderTop = t.topBorderLines;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* c = &rgb[(static_cast<std::size_t>(y) * image.width + 2 * x) * 3];
            p.pixels.push_back(packRgb6(to6[c[0]], to6[c[1]], to6[c[2]]));
        }
    }
    return p;
}

// What the window shows after seconds of drawing only the lines that changed, one
// frame after another, is a frame of the run scaled whole.
TEST_F(WindowTest, ItsRedrawnLinesAddUpToAFrameScaledWhole) {
    const auto dir = scratchDir("window-redraws");
    // The 3D show changes about half its lines a frame.
    WindowedRun run("--clock 12:00:00.00 --screen runObjectShow", dir);
    const Window w = waitForWindow(run);
    ASSERT_NE(w, 0u) << run.err();
    // Past the overlay of the first two seconds, which has the whole picture drawn.
    ASSERT_TRUE(run.waitForItsTime(3000ms)) << run.err();
    int width = 0, height = 0;
    const uint64_t before = run.frame();
    const std::vector<uint32_t> window = shown(w, width, height);
    const uint64_t after = run.frame();
    closeWindow(w);
    ASSERT_EQ(run.wait(60s), 0) << run.err();
    ASSERT_EQ(window.size(), static_cast<std::size_t>(width) * height);
    const host::Rect r = host::fitFourByThree(width, height);

    // The frame shown is one the window had when the picture was taken (the next at
    // most, drawn before its turn ended), or one shortly before: the X server may be
    // behind the window by a second of the demo on a loaded machine.
    const uint64_t last = after + 1, first = before > 70 ? before - 70 : 1;
    const auto dumps = dir / "dumps";
    const auto headless =
        testing::runRetrace("--headless --clock 12:00:00.00 --screen runObjectShow --dump-frames " +
                                std::to_string(first) + "-" + std::to_string(last) +
                                " --dump-png '" + dumps.string() + "'",
                            "window-redraws");
    ASSERT_EQ(headless.status, 0) << headless.err;
    host::Scaler scaler(r.width, r.height, host::ScaleFilter::SharpBilinear);
    int matches = 0;
    for (uint64_t f = first; f <= last; ++f) {
        const std::string frame = sixDigits(f);
        const Picture p = pictureOfDots(dumps / ("frame-" + frame + ".png"));
        ASSERT_FALSE(p.pixels.empty()) << frame;
        std::vector<uint32_t> expected;
        scaler.scale(p, host::shownRegion(p, false), expected);
        bool same = true;
        for (int y = 0; y < r.height && same; ++y) {
            same = std::equal(&expected[static_cast<std::size_t>(y) * r.width],
                              &expected[static_cast<std::size_t>(y) * r.width + r.width],
                              &window[static_cast<std::size_t>(y + r.y) * width + r.x]);
        }
        matches += same;
    }
    EXPECT_GE(matches, 1) << "the window shows none of frames " << first << " to " << last;
}

TEST_F(WindowTest, FrameStepNextScreenRestartAndRecording) {
    const auto dir = scratchDir("window-viewer-keys");
    WindowedRun run("--clock 12:00:00.00 --from sphere --trace trace", dir);
    const Window w = waitForWindow(run);
    ASSERT_NE(w, 0u) << run.err();
    ASSERT_TRUE(waitForTraceLines(dir / "trace", R"("event":"enter")", 1)) << run.err();
    sendKey(w, XK_Pause);
    // Paused as the window has it: a shot sent sooner may be of the frame before the
    // last one the run shows, on a loaded machine.
    ASSERT_TRUE(waitForTitle(w, "Retrace (paused: Pause resumes, . steps)")) << run.err();
    dotShot(w);
    ASSERT_TRUE(run.waitForScreenshots(1)) << run.err();
    const uint64_t paused = screenshots(dir, "-dots").at(0);
    // Three steps, each a frame the window has shown, before the second shot.
    for (int i = 0; i < 3; ++i) sendKey(w, XK_period);
    ASSERT_TRUE(eventually([&] { return run.frame() >= paused + 3; })) << run.err();
    dotShot(w);
    ASSERT_TRUE(run.waitForScreenshots(2)) << run.err();
    const auto shots = screenshots(dir, "-dots");
    ASSERT_EQ(shots.size(), 2u) << run.err();
    EXPECT_EQ(shots[1] - shots[0], 3u);  // three frames on, and still paused

    // A seek replays frames unpaced before the window shows its moment, which takes a
    // while in a sanitized build: each key waits for the trace to say the screen began.
    // Then the window going on from there.
    const auto waitForZoomEnters = [&](std::size_t n) {
        return waitForTraceLines(dir / "trace", R"("enter","screen":"runZoomDistort")", n) &&
               taken(run);
    };
    sendKey(w, XK_Next);  // resumes, and the zoom-distort starts (a seek to its start)
    ASSERT_TRUE(waitForZoomEnters(1)) << run.err();
    sendKey(w, XK_Prior);  // the zoom-distort from its start again
    ASSERT_TRUE(waitForZoomEnters(2)) << run.err();
    const bool ffmpeg = std::system("command -v ffmpeg > /dev/null 2>&1") == 0;
    if (ffmpeg) {
        // A recording of a second of the demo (70 frames).
        ctrlR(w);
        ASSERT_TRUE(run.waitForSaid("recording to ")) << run.err();
        const uint64_t until = run.frame() + 70;
        ASSERT_TRUE(eventually([&] { return run.frame() >= until; })) << run.err();
        ctrlR(w);
        ASSERT_TRUE(run.waitForSaid("video: ")) << run.err();
    }
    closeWindow(w);
    ASSERT_EQ(run.wait(60s), 0) << run.err();

    const auto trace = testing::parseTrace(readFile(dir / "trace"));
    std::vector<std::string> entered;
    for (const auto& e : trace) {
        if (e.event == "enter") entered.push_back(e.screen);
    }
    EXPECT_EQ(entered,
              (std::vector<std::string>{"runSphereMapping", "runZoomDistort", "runZoomDistort#2"}))
        << readFile(dir / "trace");
    // Both are seeks to the zoom-distort's start: exact, the screen as played through.
    const std::string text = readFile(dir / "trace");
    const auto seek = text.find(R"("event":"seek",)");
    ASSERT_NE(seek, std::string::npos) << text;
    const auto first = text.find(R"("to":"runZoomDistort+0"})", seek);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(R"("to":"runZoomDistort+0"})", first + 1), std::string::npos) << text;
    if (!ffmpeg) return;
    std::vector<std::filesystem::path> videos;
    for (const auto& e : std::filesystem::directory_iterator(picturesOf(dir))) {
        if (e.path().extension() == ".mp4") videos.push_back(e.path());
    }
    ASSERT_EQ(videos.size(), 1u) << run.err();
    EXPECT_GT(std::filesystem::file_size(videos[0]), 1000u);
    EXPECT_NE(run.err().find("recording to " + videos[0].string()), std::string::npos) << run.err();
    EXPECT_NE(run.err().find("written to " + videos[0].string()), std::string::npos) << run.err();
}

// Ctrl+R while paused starts or stops the recording at once: pressed twice before a
// frame it records nothing; on, three frame steps, off, it holds those three frames.
TEST_F(WindowTest, CtrlRWhilePausedStartsAndStopsTheRecordingAtOnce) {
    if (std::system("command -v ffmpeg > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
    const auto dir = scratchDir("window-record-paused");
    WindowedRun run("--clock 12:00:00.00 --from sphere", dir);
    const Window w = waitForWindow(run);
    ASSERT_NE(w, 0u) << run.err();
    sendKey(w, XK_Pause);
    ASSERT_TRUE(waitForTitle(w, "Retrace (paused: Pause resumes, . steps)")) << run.err();
    // Each said as many times as expected, and no more.
    ctrlR(w);
    ASSERT_TRUE(run.waitForSaid("recording to ", 1)) << run.err();
    ctrlR(w);
    ctrlR(w);
    ASSERT_TRUE(run.waitForSaid("recording to ", 2)) << run.err();
    EXPECT_EQ(occurrences(run.err(), "recording to "), 2u) << run.err();
    // Three steps, each a frame the window has shown, before the recording stops.
    const uint64_t paused = run.frame();
    for (int i = 0; i < 3; ++i) sendKey(w, XK_period);
    ASSERT_TRUE(eventually([&] { return run.frame() >= paused + 3; })) << run.err();
    ctrlR(w);
    ASSERT_TRUE(run.waitForSaid("video: ", 1)) << run.err();
    closeWindow(w);
    ASSERT_EQ(run.wait(60s), 0) << run.err();
    // One file, the second recording's, of the three frames stepped through.
    const std::string err = run.err();
    EXPECT_EQ(occurrences(err, "video: "), 1u) << err;
    EXPECT_NE(err.find("from 3 frames of the demo"), std::string::npos) << err;
    std::vector<std::filesystem::path> videos;
    for (const auto& e : std::filesystem::directory_iterator(picturesOf(dir))) {
        if (e.path().extension() == ".mp4") videos.push_back(e.path());
    }
    ASSERT_EQ(videos.size(), 1u) << err;
    EXPECT_NE(err.find("written to " + videos[0].string()), std::string::npos) << err;
}

// Left and Shift+Right while paused: each seek shows its moment exactly as the run
// played through has it there, and the run stays paused; the timeline shows in the
// window and in no screenshot.
TEST_F(WindowTest, SeeksWhilePausedShowTheirMomentAndTheTimelineStaysInTheWindow) {
    const auto dir = scratchDir("window-seek");
    WindowedRun run("--clock 12:00:00.00 --at runSphereMapping+600 --trace trace", dir);
    const Window w = waitForWindow(run);
    ASSERT_NE(w, 0u) << run.err();
    sendKey(w, XK_Pause);
    ASSERT_TRUE(waitForTitle(w, "Retrace (paused: Pause resumes, . steps)")) << run.err();
    dotShot(w);
    ASSERT_TRUE(run.waitForScreenshots(1)) << run.err();
    // The timeline along the bottom, for 2 s after a seek: its position mark. The one
    // of the seek to the start gone first.
    const auto markShown = [&] {
        int width = 0, height = 0;
        const auto pixels = shown(w, width, height);
        return std::find(pixels.end() - width * (height / 10), pixels.end(), 0xFFD040u) !=
               pixels.end();
    };
    ASSERT_TRUE(eventually([&] { return !markShown(); })) << "the timeline stays";
    const auto seeks = [&] { return occurrences(readFile(dir / "trace"), R"("event":"seek")"); };
    const std::size_t seeksBefore = seeks();
    sendKey(w, XK_Left);  // 5 s back
    ASSERT_TRUE(waitForTraceLines(dir / "trace", R"("event":"seek")", seeksBefore + 1));
    const bool timelineShown = eventually(markShown);
    dotShot(w);
    ASSERT_TRUE(run.waitForScreenshots(2)) << run.err();
    // Still paused half a second of the window's clock later: the same frame again.
    ASSERT_TRUE(run.waitForItsTime(500ms)) << run.err();
    dotShot(w);
    ASSERT_TRUE(run.waitForScreenshots(3)) << run.err();
    sendKey(w, XK_Shift_L, {KeyPress});
    sendKey(w, XK_Right);  // 30 s on
    sendKey(w, XK_Shift_L, {KeyRelease});
    ASSERT_TRUE(waitForTraceLines(dir / "trace", R"("event":"seek")", seeksBefore + 2));
    dotShot(w);
    ASSERT_TRUE(run.waitForScreenshots(4)) << run.err();
    closeWindow(w);
    ASSERT_EQ(run.wait(60s), 0) << run.err();
    EXPECT_TRUE(timelineShown) << "no timeline at the bottom of the window";

    const auto shots = screenshots(dir, "-dots");
    ASSERT_EQ(shots.size(), 3u) << run.err();
    const uint64_t back = shots[0], paused = shots[1], on = shots[2];
    // 5 s and 30 s of the 320x200 mode's 70.09 frames a second.
    EXPECT_NEAR(static_cast<double>(paused - back), 350.0, 2.0);
    EXPECT_NEAR(static_cast<double>(on - back), 2103.0, 2.0);
    const auto dumps = dir / "dump";
    const auto headless =
        testing::runRetrace("--headless --clock 12:00:00.00 --frames " + std::to_string(on) +
                                " --dump-frames " + std::to_string(back) + "," +
                                std::to_string(on) + " --dump-png '" + dumps.string() + "'",
                            "window-seek");
    ASSERT_EQ(headless.status, 0) << headless.err;
    for (const uint64_t frame : {back, on}) {
        const std::string dumped = readFile(dumps / ("frame-" + sixDigits(frame) + ".png"));
        ASSERT_FALSE(dumped.empty()) << frame;
        EXPECT_TRUE(readFile(picturesOf(dir) /
                             ("retrace-frame-" + sixDigits(frame) + "-dots.png")) == dumped)
            << "frame " << frame;
    }
}

// Seeks far ahead of where the run has been, once the run played ahead on its own
// thread has kept its states: the frame there, exactly as the run played through has it.
TEST_F(WindowTest, SeeksFarAheadGoExactlyWhereTheRunPlayedThroughGoes) {
    const auto dir = scratchDir("window-ahead");
    WindowedRun run("--clock 12:00:00.00 --trace trace", dir);
    const Window w = waitForWindow(run);
    ASSERT_NE(w, 0u) << run.err();
    // Three seconds of the window's clock for the run played ahead to go far.
    ASSERT_TRUE(run.waitForItsTime(3000ms)) << run.err();
    sendKey(w, XK_Pause);
    ASSERT_TRUE(waitForTitle(w, "Retrace (paused: Pause resumes, . steps)")) << run.err();
    sendKey(w, XK_Shift_L, {KeyPress});
    for (std::size_t i = 0; i < 8; ++i) {  // 4 min on, each seek carried out before the next
        sendKey(w, XK_Right, {KeyPress, KeyRelease}, 150ms);
        ASSERT_TRUE(waitForTraceLines(dir / "trace", R"("event":"seek")", i + 1)) << run.err();
    }
    sendKey(w, XK_Shift_L, {KeyRelease});
    dotShot(w);
    ASSERT_TRUE(run.waitForScreenshots(1)) << run.err();
    closeWindow(w);
    ASSERT_EQ(run.wait(60s), 0) << run.err();
    const auto shots = screenshots(dir, "-dots");
    ASSERT_EQ(shots.size(), 1u) << run.err();
    EXPECT_GT(shots[0], 16000u) << "the seeks did not go 4 minutes on";
    const auto dumps = dir / "dump";
    const auto headless = testing::runRetrace(
        "--headless --clock 12:00:00.00 --frames " + std::to_string(shots[0]) + " --dump-frames " +
            std::to_string(shots[0]) + " --dump-png '" + dumps.string() + "'",
        "window-ahead");
    ASSERT_EQ(headless.status, 0) << headless.err;
    const std::string dumped = readFile(dumps / ("frame-" + sixDigits(shots[0]) + ".png"));
    ASSERT_FALSE(dumped.empty());
    EXPECT_TRUE(readFile(picturesOf(dir) /
                         ("retrace-frame-" + sixDigits(shots[0]) + "-dots.png")) == dumped);
}

// A click on the timeline just past a screen's mark, paused: the run seeks there (the
// trace says so), shows that screen's frame as the run played through has it, and
// stays paused.
TEST_F(WindowTest, AClickOnTheTimelineAtAScreensMarkSeeksIntoThatScreen) {
    const auto dir = scratchDir("window-timeline");
    // The key that a seek types the any-key screen, typed by the run too: it goes on as
    // the run played ahead does. Waiting there, its course beyond would be open, and the
    // marks beyond estimates, for as long as the run played ahead took to find them
    // (a sanitized build on a loaded machine takes longer than the wait).
    const std::string args = "--clock 12:00:00.00 --keys runAnyKeyScreen+210:space";
    WindowedRun run(args + " --trace trace", dir);
    const Window w = waitForWindow(run);
    ASSERT_NE(w, 0u) << run.err();
    ASSERT_TRUE(waitForTraceLines(dir / "trace", R"("event":"enter")", 1)) << run.err();
    int width = 0, height = 0;
    shown(w, width, height);
    const host::Rect r = host::fitFourByThree(width, height);
    // The 3D show's mark where the run played ahead found it: from frame 11552 of
    // 34189 at this clock (until then the marks ahead of the run are estimates).
    const int span = r.width - 8 * std::max(1, r.width / 1000);
    const int showAt = r.x + (r.width - span) / 2 + 11552 * span / 34189;
    // Over the band at the bottom of the picture: the timeline shows. Its bar is the
    // rows of dark and light grey; the marks are the ticks that stand out above it:
    // the title's (under the mark of the frame on show, near the start), the any-key
    // screen's, the caption's, the intro's, the sphere's, the zoom's, the lights', the
    // 3D show's, the blobs', the plasma's and the walk's. The run played ahead gets to
    // the end in seconds, in a minute or more in a sanitized build on a loaded machine.
    std::vector<int> ticks;
    const auto showTick = [&] { return ticks.size() >= 10 ? ticks[ticks.size() - 4] : -100; };
    eventually(
        [&] {
            sendPointer(w, r.x + r.width / 2, r.y + r.height - 4, false);
            std::this_thread::sleep_for(100ms);
            // The band only: the whole window, row by row, is slow in a sanitized build.
            const int top = r.y + r.height - 41;
            const auto pixels = shown(w, width, height, top, 41);
            if (pixels.size() != static_cast<std::size_t>(width) * 41) return false;
            ticks.clear();
            for (int y = top + 1; y < r.y + r.height && ticks.empty(); ++y) {
                const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y - top) * width;
                if (std::count_if(row + r.x, row + r.x + r.width, [](uint32_t p) {
                        return p == 0x505050u || p == 0xC0C0C0u;
                    }) < r.width / 2)
                    continue;
                // The row above the bar's top.
                const auto above = row - width;
                for (int x0 = r.x; x0 < r.x + r.width; ++x0) {
                    if (above[x0] == 0xF0F0F0u && (ticks.empty() || x0 > ticks.back() + 1))
                        ticks.push_back(x0);
                }
            }
            return std::abs(showTick() - showAt) <= 1;
        },
        300s);
    ASSERT_LE(std::abs(showTick() - showAt), 1)
        << "no timeline with the 3D show's mark at " << showAt << " (" << ticks.size() << " marks)";
    sendKey(w, XK_Pause);
    ASSERT_TRUE(waitForTitle(w, "Retrace (paused: Pause resumes, . steps)")) << run.err();
    sendPointer(w, showTick() + 3, r.y + r.height - 4, true);
    ASSERT_TRUE(waitForTraceLines(dir / "trace", R"("event":"seek")", 1)) << run.err();
    dotShot(w);
    ASSERT_TRUE(run.waitForScreenshots(1)) << run.err();
    closeWindow(w);
    ASSERT_EQ(run.wait(60s), 0) << run.err();

    const std::string trace = readFile(dir / "trace");
    const std::smatch seek = [&] {
        std::smatch m;
        std::regex_search(
            trace, m,
            std::regex(R"re(\{"frame":(\d+),"event":"seek","from":\d+,"to":"(\d+)"\})re"));
        return m;
    }();
    ASSERT_FALSE(seek.empty()) << trace;
    const uint64_t frame = std::stoull(seek[1]);
    EXPECT_EQ(seek[2], std::to_string(frame));
    // Three pixels into the show, which runs to frame 24113: at most 40 frames a pixel.
    EXPECT_GT(frame, 11552u);
    EXPECT_LT(frame, 11552u + 160);
    const auto shots = screenshots(dir, "-dots");
    ASSERT_EQ(shots, std::vector<uint64_t>{frame}) << "not the frame of the seek, or not paused";
    const auto dumps = dir / "dump";
    const auto headless = testing::runRetrace(
        "--headless " + args + " --frames " + std::to_string(frame) + " --dump-frames " +
            std::to_string(frame) + " --dump-png '" + dumps.string() + "'",
        "window-timeline");
    ASSERT_EQ(headless.status, 0) << headless.err;
    EXPECT_TRUE(readFile(picturesOf(dir) / ("retrace-frame-" + sixDigits(frame) + "-dots.png")) ==
                readFile(dumps / ("frame-" + sixDigits(frame) + ".png")));
}

}  // namespace
}  // namespace retrace
