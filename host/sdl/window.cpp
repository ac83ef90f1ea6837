#include "host/window.h"

#include <SDL.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "host/console.h"
#include "host/controls.h"
#include "host/image_io.h"
#include "host/keys.h"
#include "host/pictures.h"
#include "host/real_time.h"
#include "host/scaler.h"
#include "host/screen_names.h"
#include "host/sdl/keys.h"
#include "host/sdl/x11.h"
#include "host/session.h"
#include "host/thread_name.h"
#include "host/xray_view.h"
#include "pc/adapter_font.h"
#include "pc/pc.h"
#include "support/fatal.h"

namespace retrace::host {

namespace {

// A GL renderer that runs on the CPU (a virtual X server, a machine without a GPU
// driver): Mesa's software rasterizers name themselves.
bool softwareGl(const SDL_RendererInfo& info) {
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    const auto* name = reinterpret_cast<const char*>(getString(0x1F01));  // GL_RENDERER
    if (!name) return false;
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software"}) {
        if (std::strstr(name, soft)) return true;
    }
    return false;
}

// Screenshots into the pictures folder, with their whole path said, in the order taken,
// by a thread that the window's loop does not wait for (but its end does).
class ScreenshotWriter {
  public:
    ~ScreenshotWriter() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    void write(const std::string& name, uint64_t frame, std::function<RgbImage()> make) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back({name, frame, std::move(make)});
        }
        changed_.notify_all();
        if (!thread_.joinable())
            thread_ = std::thread([this] {
                nameThisThread("retrace-shots");
                run();
            });
    }

  private:
    struct Job {
        std::string name;
        uint64_t frame;
        std::function<RgbImage()> make;
    };
    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return done_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            std::string error;
            const std::filesystem::path dir = picturesDir(error);
            if (dir.empty()) {
                message("screenshot: " + error);
                continue;
            }
            // One at a time, so that a name taken is a file by the next one's turn.
            const std::filesystem::path path = freshPath(dir, job.name);
            if (writePng(path, job.make(), error)) {
                message("screenshot of frame " + std::to_string(job.frame) + " written to " +
                        path.string());
            } else {
                message("screenshot: " + error);
            }
            job = {};
            // The encoder's buffers go back to the system once the shots taken are
            // written, rather than staying resident in this thread's heap.
            if (std::lock_guard lock(mutex_); !jobs_.empty()) continue;
            malloc_trim(0);
        }
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool done_ = false;
    std::thread thread_;
};

class WindowSink : public FrameSink, public ControlTarget {
  public:
    explicit WindowSink(const Options& options)
        : hideBorder_(options.hideBorder),
          nearest_(options.nearest),
          fullscreen_(options.fullscreen),
          controls_(*this, options.hideBorder, options.nearest) {}

    ~WindowSink() override {
        if (beats_) std::fclose(beats_);
        // Nothing more goes to a display that went away.
        if (!lostDisplay().empty()) return;
        if (panelTexture_) SDL_DestroyTexture(panelTexture_);
        if (prescaled_) SDL_DestroyTexture(prescaled_);
        if (source_) SDL_DestroyTexture(source_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool open(std::string& error) {
        if (!startVideo(error) || !createWindow(error) || !chooseRenderer(error)) {
            if (error.empty()) error = SDL_GetError();
            return false;
        }
        watchForDisplayLoss(window_);
        // Asked of a display that cannot (no window manager), fullscreen is given up
        // before the window shows, where SDL does not wait for it.
        if (fullscreen_ && !windowManagerRuns(window_)) {
            SDL_SetWindowFullscreen(window_, 0);
            fullscreen_ = false;
            controls_.notice(kNoFullscreen);
        }
        SDL_ShowWindow(window_);
        if (fullscreen_) {
            SDL_ShowCursor(SDL_DISABLE);
            fullscreenCheck_ = std::chrono::steady_clock::now() + kFullscreenSettles;
        }
        SDL_DisplayMode display{};
        if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) ==
            0) {
            pacer_.setMonitorHz(display.refresh_rate);
        }
        if (std::getenv("RETRACE_WINDOW_INFO")) {
            SDL_RendererInfo info{};
            if (renderer_) SDL_GetRendererInfo(renderer_, &info);
            std::fprintf(stderr, "retrace: %s window drawn by %s, monitor at %d Hz\n",
                         SDL_GetCurrentVideoDriver(), renderer_ ? info.name : "the CPU scaler",
                         pacer_.monitorHz());
        }
        // A line for each turn of the window's loop (the wall clock's nanoseconds and the
        // frame), for tests that watch the window keep going.
        if (const char* path = std::getenv("RETRACE_HEARTBEAT"); path && *path)
            beats_ = std::fopen(path, "w");
        controls_.showOverlay();
        present();
        return true;
    }

    void joined(Session& session) override {
        session_ = &session;
        controls_.joined(session);
    }

    // Frames that end within a refresh already shown are not composed at all. The
    // frame ends about one period from now: the pacing sleeps until it does.
    bool wantsPicture(uint64_t) override {
        return controls_.paused() || !pacer_.started() || pacer_.nextFrameCanBeSeen();
    }

    void frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) override {
        // The PC's picture stays as it is until the PC composes another, so the window
        // keeps a pointer to it, not a copy; a new version is a new picture to show.
        if (picture) {
            if (picture != latest_ || picture->version != drawn_.version) dirty_ = true;
            latest_ = picture;
        }
        keepXrayShot(frameNumber, picture != nullptr);
        pacer_.setTiming(pc.timing());
        // After a seek the run goes on from another moment: real time from here.
        if (frameNumber != lastFrame_ + 1) {
            pacer_.rebase(pc.nowNs());
            controls_.showTimeline();
        }
        lastFrame_ = frameNumber;
        pacer_.pace(pc.nowNs());
        // Input is read as late as possible, just before the frame is shown; it
        // reaches the PC at this frame boundary.
        pumpEvents(pc);
        controls_.applyDueKeys(pc);
        checkFullscreen();
        checkOverlay();
        // A pause that comes at the end of a frame whose picture was not composed (the
        // display would not have shown it) holds from the end of the next frame, which
        // is composed: the frame on show is then the one the run stands at, and a step
        // shows the frame after it.
        while (controls_.paused() && picture) {
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, 50)) handleEvent(e, pc);
            endIfDisplayLost();
            controls_.applyDueKeys(pc);
            if (interruptSignal) throw QuitRequest{128 + interruptSignal};
            checkFullscreen();
            checkOverlay();
            if (dirty_) present();
            if (!controls_.paused()) pacer_.rebase(pc.nowNs());
            // One frame on, and paused again at its end; a seek goes to its moment and
            // stays paused there.
            if (controls_.takeStep() || (session_ && session_->seekAsked())) break;
            beat(frameNumber);
        }
        controls_.sendRepeats(pc);
        if (dirty_ && pacer_.claimRefresh()) present();
        beat(frameNumber);
    }

  private:
    // The wall clock's nanoseconds, the frame, and the nanoseconds of CPU time this
    // thread has had (a long turn with little of it waited, or was not let run).
    void beat(uint64_t frameNumber) {
        if (!beats_) return;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        std::fprintf(beats_, "%lld %" PRIu64 " %lld\n", static_cast<long long>(ns), frameNumber,
                     static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
        std::fflush(beats_);
    }

    // What the window's surface or texture shows: the picture's shape and version. A
    // picture of the same shape needs only its lines of a later version drawn again.
    struct Drawn {
        const Picture* picture = nullptr;
        VideoMode mode = VideoMode::Text80x25;
        int width = 0, height = 0, borderLeft = 0, borderTop = 0;
        uint64_t version = 0;
    };

    // Flags in changedLines_ the lines of the latest picture that differ from what was
    // drawn; false when the whole picture must be drawn.
    bool findChangedLines() {
        const Picture& p = *latest_;
        const auto height = static_cast<std::size_t>(p.height);
        const bool sameShape = drawn_.picture == latest_ && drawn_.mode == p.mode &&
                               drawn_.width == p.width && drawn_.height == p.height &&
                               drawn_.borderLeft == p.borderLeft &&
                               drawn_.borderTop == p.borderTop &&
                               p.pixels.size() == static_cast<std::size_t>(p.width) * height &&
                               p.lineVersions.size() == height;
        const uint64_t shown = drawn_.version;
        drawn_ = {latest_, p.mode, p.width, p.height, p.borderLeft, p.borderTop, p.version};
        if (!sameShape) return false;
        changedLines_.resize(height);
        for (std::size_t y = 0; y < height; ++y) changedLines_[y] = p.lineVersions[y] > shown;
        return true;
    }

    // The program handles Ctrl+C itself, so that it ends at the next frame even
    // inside a busy-wait; the window must not present frames on vsync, or a 60 Hz
    // monitor would pace a 70 Hz demo.
    bool startVideo(std::string& error) {
        const auto set = [](const char* name) {
            const char* v = std::getenv(name);
            return v && *v;
        };
        // SDL would fall back to a window nobody sees; a run without a display
        // says so instead (SDL_VIDEODRIVER still chooses any driver).
        const bool driverNamed = set("SDL_VIDEODRIVER");
        if (!driverNamed && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
            error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
            return false;
        }
        // Only the drivers for the displays named: probing the others prints their
        // own complaints and ends at the offscreen driver anyway.
        // (An empty SDL_VIDEODRIVER would otherwise win over the hint.)
        if (!driverNamed) {
            const char* drivers = !set("WAYLAND_DISPLAY") ? "x11"
                                  : set("DISPLAY")        ? "wayland,x11"
                                                          : "wayland";
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers, SDL_HINT_OVERRIDE);
        }
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        keepMessagesToGoneWindowsQuiet();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        if (!driverNamed && (driver == "offscreen" || driver == "dummy")) {
            error = "SDL finds no display, only its " + driver + " driver";
            return false;
        }
        return true;
    }

    // 960x720, or 4:3 in nine tenths of a smaller screen; hidden until the way of
    // drawing is settled: giving up a GL renderer may make SDL create the window anew.
    bool createWindow(std::string&) {
        int width = 960, height = 720;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
            const Rect fit = fitFourByThree(usable.w * 9 / 10, usable.h * 9 / 10);
            if (fit.width < width) {
                width = fit.width;
                height = fit.height;
            }
        }
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
        if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow("Retrace", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                   height, flags);
        if (!window_) return false;
        SDL_SetWindowMinimumSize(window_, 160, 120);
        return true;
    }

    // No flags: SDL prefers an accelerated renderer and honours SDL_RENDER_DRIVER, and
    // a renderer named there is used as it is. Without a GPU to scale with, the CPU
    // scaler draws straight into the window's surface, which costs a fraction of what
    // emulating a GPU would.
    bool chooseRenderer(std::string&) {
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) return false;
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer_, &info);
        const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
        if ((!named || !*named) && (!(info.flags & SDL_RENDERER_ACCELERATED) || softwareGl(info))) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            if (!SDL_GetWindowSurface(window_)) return false;
        }
        return true;
    }

    void pumpEvents(Pc& pc) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handleEvent(e, pc);
        endIfDisplayLost();
    }

    // The run ends as a quit ends it, with its outputs closed whole.
    void endIfDisplayLost() {
        const std::string lost = lostDisplay();
        if (lost.empty()) return;
        message("the display " + lost + " went away: the run ends");
        throw QuitRequest{2};
    }

    void handleEvent(const SDL_Event& e, Pc& pc) {
        switch (e.type) {
            case SDL_QUIT:
                throw QuitRequest{0};
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) throw QuitRequest{0};
                // Keys held when the window loses the keyboard are let go.
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) controls_.focusLost(pc);
                if (e.window.event == SDL_WINDOWEVENT_LEAVE) controls_.pointerOverTimeline(false);
                dirty_ = redrawAll_ = true;
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                dirty_ = redrawAll_ = true;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                queueKey(e.key);
                break;
            case SDL_MOUSEMOTION:
                pointer(e.motion.x, e.motion.y, false);
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) pointer(e.button.x, e.button.y, true);
                break;
            default:
                break;
        }
    }

    // The controls' calls (ControlTarget).
    const Picture* shownPicture() const override { return latest_; }
    std::function<RgbImage(RgbImage)> shownView() const override {
        if (!xrayOn() || !shotKept_) return [](RgbImage image) { return image; };
        return [shot = shot_](RgbImage image) { return withXrayPanel(image, shot); };
    }
    void toggleRecording() override {
        if (session_) session_->requestRecording();
    }
    bool recording() const override { return session_ && !session_->recordingPath().empty(); }
    void stateChanged(Pc& pc) override {
        if (pacer_.speed() != controls_.speed()) pacer_.setSpeed(controls_.speed(), pc.nowNs());
        SDL_SetWindowTitle(window_, controls_.title());
    }

    // --- The x-ray view -----------------------------------------------------------
    //
    // The panel at the window's right, at the whole multiple of its size that fits the
    // window's height (and half its width); the picture fits in what is left, or, where
    // too little is left, under the panel.
    struct Layout {
        Rect picture, panel;
        int scale = 0;  // 0: no panel
    };
    bool xrayOn() const { return session_ && session_->xray(); }
    Layout layout(int width, int height) const {
        if (!xrayOn() || !shotKept_) return {fitFourByThree(width, height), {}, 0};
        int scale = std::max(1, height / xray::kPanelHeight);
        while (scale > 1 && xray::kPanelWidth * scale > width / 2) --scale;
        const int pw = xray::kPanelWidth * scale, ph = xray::kPanelHeight * scale;
        Layout l;
        l.scale = scale;
        l.panel = {std::max(0, width - pw), std::max(0, (height - ph) / 2), pw, ph};
        l.picture =
            width - pw >= 320 ? fitFourByThree(width - pw, height) : fitFourByThree(width, height);
        return l;
    }
    // What the view shows of a frame whose picture arrived, kept to be drawn at the
    // window's size; the view turned on or off changes the whole layout.
    void keepXrayShot(uint64_t frameNumber, bool pictureArrived) {
        const bool on = xrayOn();
        if (on != xrayShown_) {
            xrayShown_ = on;
            redrawAll_ = true;
            dirty_ = true;
            surfaceWidth_ = 0;  // the CPU path clears the window first
        }
        if (!on || !pictureArrived) return;
        shotKept_ = session_->xrayShot(frameNumber, shot_);
        dirty_ = true;
    }
    // The panel at scale 1: the renderer or the blit scales it to its place, each
    // pixel a square.
    const RgbImage& panelImage() const { return shot_.panel; }

    // A change of the overlay (it appears, goes or says something else) or of the
    // timeline (it shows, goes or moves on) is a picture to present.
    void checkOverlay() {
        if (controls_.overlayLines() != overlayShown_ ||
            controls_.timeline(shownFrame()) != timelineShown_)
            dirty_ = true;
    }
    bool overlayShows() const {
        return !controls_.overlayLines().empty() || controls_.timeline(shownFrame());
    }
    uint64_t shownFrame() const { return latest_ ? latest_->frameNumber : 0; }

    static int bandScale(int width) { return std::max(1, width / 1000); }
    // The timeline's height in a picture `width` wide: a row of names over the bar.
    static int timelineHeight(int width) { return 24 * bandScale(width); }

    // Text in the adapter's 8x8 font at (x, top), `scale` times its size, clipped to
    // the surface.
    static void drawText(SDL_Surface* surface, const std::string& text, int x, int top, int scale,
                         uint32_t colour) {
        const uint8_t* font = adapterFont8x8();
        auto* pixels = static_cast<uint32_t*>(surface->pixels);
        const int pitch = surface->pitch / 4;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const uint8_t* glyph = font + static_cast<uint8_t>(text[i]) * 8;
            for (int row = 0; row < 8 * scale; ++row) {
                for (int col = 0; col < 8 * scale; ++col) {
                    const int px = x + static_cast<int>(i) * 8 * scale + col;
                    if (px < 0 || px >= surface->w || top + row >= surface->h) continue;
                    if (glyph[row / scale] & (0x80 >> (col / scale)))
                        pixels[(top + row) * pitch + px] = colour;
                }
            }
        }
    }

    // The overlay and the timeline as a surface of their own, `width` wide, over the
    // bottom of the picture: the overlay's white text on a band of translucent black,
    // and under it the timeline; null when neither shows. Only the window shows them:
    // screenshots, dumps and recordings are the PC's picture alone.
    SDL_Surface* overlaySurface(int width) {
        overlayShown_ = controls_.overlayLines();
        timelineShown_ = controls_.timeline(shownFrame());
        if ((overlayShown_.empty() && !timelineShown_) || width <= 0) return nullptr;
        const int scale = bandScale(width);
        const int lineHeight = 10 * scale;
        const int textHeight =
            overlayShown_.empty() ? 0
                                  : lineHeight * static_cast<int>(overlayShown_.size()) + 4 * scale;
        const int height = textHeight + (timelineShown_ ? timelineHeight(width) : 0);
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) return nullptr;
        SDL_FillRect(surface, nullptr, 0xB0000000u);
        for (std::size_t n = 0; n < overlayShown_.size(); ++n) {
            drawText(surface, overlayShown_[n], 4 * scale,
                     3 * scale + static_cast<int>(n) * lineHeight, scale, 0xFFF0F0F0u);
        }
        if (timelineShown_) {
            // The names over their marks, the bar with the part played brighter, a tick
            // at each screen's start and the frame on show as a block.
            const int top = textHeight;
            const int barY = top + 15 * scale, barH = 3 * scale;
            const int left = 4 * scale, span = width - 8 * scale;
            const auto xOf = [&](double at) { return left + static_cast<int>(at * span); };
            SDL_Rect bar{left, barY, span, barH};
            SDL_FillRect(surface, &bar, 0xFF505050u);
            SDL_Rect played{left, barY, xOf(timelineShown_->position) - left, barH};
            SDL_FillRect(surface, &played, 0xFFC0C0C0u);
            const auto& marks = timelineShown_->marks;
            for (std::size_t i = 0; i < marks.size(); ++i) {
                const int x = xOf(marks[i].at);
                SDL_Rect tick{x, barY - 3 * scale, std::max(1, scale), barH + 6 * scale};
                SDL_FillRect(surface, &tick, 0xFFF0F0F0u);
                // A name as long as the room before the next mark allows.
                const int room = (i + 1 < marks.size() ? xOf(marks[i + 1].at) : left + span) - x;
                const auto fits = static_cast<std::size_t>(std::max(0, room / (8 * scale) - 1));
                drawText(surface, marks[i].label.substr(0, fits), x + 2 * scale, top + 3 * scale,
                         scale, 0xFFF0F0F0u);
            }
            SDL_Rect at{xOf(timelineShown_->position) - 2 * scale, barY - 4 * scale, 4 * scale,
                        barH + 8 * scale};
            SDL_FillRect(surface, &at, 0xFFFFD040u);
        }
        SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_BLEND);
        return surface;
    }

    // The pointer over the window (its own coordinates): over the timeline's band at
    // the bottom of the picture it shows the timeline, and a click there seeks.
    void pointer(int x, int y, bool click) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        const Rect r = fitFourByThree(w, h);
        const bool over = r.width > 0 && x >= r.x && x < r.x + r.width &&
                          y >= r.y + r.height - timelineHeight(r.width) && y < r.y + r.height;
        controls_.pointerOverTimeline(over);
        if (over && click) {
            controls_.seekToTimeline(static_cast<double>(x - r.x - 4 * bandScale(r.width)) /
                                     (r.width - 8 * bandScale(r.width)));
        }
    }

    // SDL's key events wait in the shared queue until the frame boundary they are due
    // at, so a key pressed and let go between two boundaries is still seen by a poll.
    void queueKey(const SDL_KeyboardEvent& k) {
        const auto key = keyForScancode(k.keysym.scancode);
        if (!key) return;
        const SDL_Keymod mod = static_cast<SDL_Keymod>(k.keysym.mod);
        controls_.push(
            {*key, k.type == SDL_KEYDOWN,
             KeyModifiers{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0,
                          (mod & KMOD_CAPS) != 0, (mod & KMOD_NUM) != 0},
             k.repeat != 0});
    }

    std::string toggleFullscreen() override {
        if (!fullscreen_ && !windowManagerRuns(window_)) return kNoFullscreen;
        if (SDL_SetWindowFullscreen(window_, fullscreen_ ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            return std::string("fullscreen: the display cannot (") + SDL_GetError() + ")";
        fullscreen_ = !fullscreen_;
        SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
        dirty_ = redrawAll_ = true;
        if (fullscreen_) fullscreenCheck_ = std::chrono::steady_clock::now() + kFullscreenSettles;
        return {};
    }

    // Whether the window covers its display, once the window manager has had time to
    // make it so: without one (a bare X server) nothing does, and the overlay says so.
    void checkFullscreen() {
        if (!fullscreenCheck_ || std::chrono::steady_clock::now() < *fullscreenCheck_) return;
        fullscreenCheck_.reset();
        SDL_Rect bounds{};
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        if (!fullscreen_ ||
            SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) != 0 ||
            (w >= bounds.w && h >= bounds.h))
            return;
        SDL_SetWindowFullscreen(window_, 0);
        fullscreen_ = false;
        SDL_ShowCursor(SDL_ENABLE);
        dirty_ = redrawAll_ = true;
        controls_.notice("fullscreen: the display did not take it (no window manager?)");
    }

    // Into the pictures folder, with its whole path said.
    // Making and encoding a PNG of the window's size takes longer than a frame: it is
    // made and written by a thread of its own, one after the other, while the window
    // goes on.
    void saveScreenshot(const std::string& name, std::function<RgbImage()> make) override {
        shots_.write(name, latest_->frameNumber, std::move(make));
    }

    // The texture of that size, made anew (`created`) when it is not.
    bool ensureTexture(SDL_Texture*& texture, int access, int width, int height, SDL_ScaleMode mode,
                       bool* created = nullptr) {
        if (texture) {
            int w = 0, h = 0;
            SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
            if (w == width && h == height) return true;
            SDL_DestroyTexture(texture);
        }
        texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, access, width, height);
        if (!texture) return false;
        SDL_SetTextureScaleMode(texture, mode);
        if (created) *created = true;
        return true;
    }

    // Shows the newest frame at 4:3: blown up by whole numbers into a texture
    // (nearest), then drawn linearly to the window's rectangle, which keeps pixels
    // sharp at any window size; or drawn nearest straight away with --nearest.
    void present() {
        dirty_ = false;
        if (latest_ && !findChangedLines()) redrawAll_ = true;
        if (!renderer_) {
            presentWithCpu();
        } else {
            presentWithRenderer();
        }
        redrawAll_ = false;
    }

    void presentWithRenderer() {
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        if (latest_ && upload()) {
            int outW = 0, outH = 0;
            SDL_GetRendererOutputSize(renderer_, &outW, &outH);
            const Layout l = layout(outW, outH);
            const Rect r = l.picture;
            const SDL_Rect dest{r.x, r.y, r.width, r.height};
            const PictureRegion region = shownRegion(*latest_, hideBorder_);
            const SDL_Rect src{region.x, region.y, region.width, region.height};
            const int kx = integerPrescale(region.width, r.width),
                      ky = integerPrescale(region.height, r.height);
            if (!nearest_ && SDL_RenderTargetSupported(renderer_) &&
                ensureTexture(prescaled_, SDL_TEXTUREACCESS_TARGET, region.width * kx,
                              region.height * ky, SDL_ScaleModeLinear)) {
                SDL_SetRenderTarget(renderer_, prescaled_);
                SDL_RenderCopy(renderer_, source_, &src, nullptr);
                SDL_SetRenderTarget(renderer_, nullptr);
                SDL_RenderCopy(renderer_, prescaled_, nullptr, &dest);
            } else {
                SDL_RenderCopy(renderer_, source_, &src, &dest);
            }
            if (SDL_Surface* overlay = overlaySurface(r.width)) {
                if (SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, overlay)) {
                    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
                    const SDL_Rect at{r.x, r.y + r.height - overlay->h, r.width, overlay->h};
                    SDL_RenderCopy(renderer_, t, nullptr, &at);
                    SDL_DestroyTexture(t);
                }
                SDL_FreeSurface(overlay);
            }
            if (l.scale) {
                const RgbImage& panel = panelImage();
                panelPixels_.resize(panel.rgb.size() / 3);
                for (std::size_t i = 0; i < panelPixels_.size(); ++i) {
                    panelPixels_[i] = 0xFF000000u | uint32_t{panel.rgb[3 * i]} << 16 |
                                      uint32_t{panel.rgb[3 * i + 1]} << 8 | panel.rgb[3 * i + 2];
                }
                if (ensureTexture(panelTexture_, SDL_TEXTUREACCESS_STREAMING, panel.width,
                                  panel.height, SDL_ScaleModeNearest)) {
                    SDL_UpdateTexture(panelTexture_, nullptr, panelPixels_.data(), panel.width * 4);
                    const SDL_Rect at{l.panel.x, l.panel.y, l.panel.width, l.panel.height};
                    SDL_RenderCopy(renderer_, panelTexture_, nullptr, &at);
                }
            }
        }
        SDL_RenderPresent(renderer_);
    }

    // The window's surface keeps what was drawn into it: a new picture of the same
    // shape redraws only the rows of the lines that changed, and only those rows go to
    // the display. Anything else (a new size, the overlay, an exposed window) draws the
    // whole picture.
    void presentWithCpu() {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) return;
        const Uint32 format = surface->format->format;
        const bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
        const Layout l = layout(surface->w, surface->h);
        const Rect r = l.picture;
        bool all = redrawAll_ || !direct || overlayDrawn_ || overlayShows() || l.scale;
        if (clearIfResized(surface)) all = true;
        if (latest_ && r.width > 0) {
            if (ensureCpuScaler(r)) all = true;
            const PictureRegion region = shownRegion(*latest_, hideBorder_);
            if (!all) {
                drawChangedRows(surface, r, region);
                return;
            }
            drawWholePicture(surface, r, region, direct);
            drawOverlay(surface, r);
            if (l.scale) drawPanel(surface, l);
        }
        SDL_UpdateWindowSurface(window_);
    }

    // A surface of a new size starts black: true when it did.
    bool clearIfResized(SDL_Surface* surface) {
        if (surface->w == surfaceWidth_ && surface->h == surfaceHeight_) return false;
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        surfaceWidth_ = surface->w;
        surfaceHeight_ = surface->h;
        return true;
    }

    // The CPU scaler for the picture's rectangle `r`: true when it was made anew.
    bool ensureCpuScaler(const Rect& r) {
        if (cpuScaler_ && cpuScaler_->targetWidth() == r.width &&
            cpuScaler_->targetHeight() == r.height)
            return false;
        cpuScaler_.emplace(r.width, r.height,
                           nearest_ ? ScaleFilter::Nearest : ScaleFilter::SharpBilinear);
        cpuScaler_->streamOutput = true;  // the display server reads it, not us
        return true;
    }

    // The picture's first pixel in the surface, which must be locked.
    static uint32_t* pixelsAt(SDL_Surface* surface, const Rect& r) {
        auto* base = static_cast<uint8_t*>(surface->pixels) +
                     static_cast<std::ptrdiff_t>(r.y) * surface->pitch;
        return reinterpret_cast<uint32_t*>(base) + r.x;
    }

    // Only the rows of the lines that changed, scaled into the surface and sent to the
    // display.
    void drawChangedRows(SDL_Surface* surface, const Rect& r, const PictureRegion& region) {
        if (SDL_LockSurface(surface) != 0) return;
        const Scaler::RowSpan rows =
            cpuScaler_->scaleChanged(*latest_, region, pixelsAt(surface, r),
                                     static_cast<std::size_t>(surface->pitch) / 4, changedLines_);
        SDL_UnlockSurface(surface);
        if (rows.first == rows.end) return;
        const SDL_Rect changed{r.x, r.y + rows.first, r.width, rows.end - rows.first};
        SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
    }

    // The whole picture: scaled straight into a surface of the scaler's format, or
    // scaled aside and blitted into one of another.
    void drawWholePicture(SDL_Surface* surface, const Rect& r, const PictureRegion& region,
                          bool direct) {
        if (direct && SDL_LockSurface(surface) == 0) {
            cpuScaler_->scale(*latest_, region, pixelsAt(surface, r),
                              static_cast<std::size_t>(surface->pitch) / 4);
            SDL_UnlockSurface(surface);
            return;
        }
        cpuScaler_->scale(*latest_, region, scaled_);
        SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(
            scaled_.data(), r.width, r.height, 32, r.width * 4, SDL_PIXELFORMAT_RGB888);
        SDL_Rect dest{r.x, r.y, r.width, r.height};
        if (from) {
            SDL_BlitSurface(from, nullptr, surface, &dest);
            SDL_FreeSurface(from);
        }
    }

    // The overlay over the bottom of the picture, when there is one.
    void drawOverlay(SDL_Surface* surface, const Rect& r) {
        overlayDrawn_ = false;
        if (SDL_Surface* overlay = overlaySurface(r.width)) {
            SDL_Rect at{r.x, r.y + r.height - overlay->h, r.width, overlay->h};
            SDL_BlitSurface(overlay, nullptr, surface, &at);
            SDL_FreeSurface(overlay);
            overlayDrawn_ = true;
        }
    }

    // The x-ray view's panel beside the picture.
    void drawPanel(SDL_Surface* surface, const Layout& l) {
        RgbImage panel = panelImage();
        if (SDL_Surface* from =
                SDL_CreateRGBSurfaceWithFormatFrom(panel.rgb.data(), panel.width, panel.height, 24,
                                                   panel.width * 3, SDL_PIXELFORMAT_RGB24)) {
            SDL_Rect at{l.panel.x, l.panel.y, l.panel.width, l.panel.height};
            SDL_BlitScaled(from, nullptr, surface, &at);
            SDL_FreeSurface(from);
        }
    }

    // The picture into its texture: the lines that changed since the last upload, in
    // runs of neighbouring lines, or all of it into a new texture.
    bool upload() {
        const Picture& p = *latest_;
        bool all = redrawAll_ || changedLines_.size() != static_cast<std::size_t>(p.height);
        if (!ensureTexture(source_, SDL_TEXTUREACCESS_STREAMING, p.width, p.height,
                           SDL_ScaleModeNearest, &all))
            return false;
        const auto width = static_cast<std::size_t>(p.width);
        staging_.resize(width * static_cast<std::size_t>(p.height));
        for (int y = 0; y < p.height;) {
            if (!all && !changedLines_[static_cast<std::size_t>(y)]) {
                ++y;
                continue;
            }
            const int first = y;
            for (; y < p.height && (all || changedLines_[static_cast<std::size_t>(y)]); ++y) {
                const std::size_t at = static_cast<std::size_t>(y) * width;
                expandToRgb8(&p.pixels[at], &staging_[at], width);
                for (std::size_t x = 0; x < width; ++x) staging_[at + x] |= 0xFF000000u;
            }
            const SDL_Rect rows{0, first, p.width, y - first};
            if (SDL_UpdateTexture(source_, &rows,
                                  &staging_[static_cast<std::size_t>(first) * width],
                                  p.width * 4) != 0)
                return false;
        }
        return true;
    }

    static constexpr const char* kNoFullscreen =
        "fullscreen: the display has no window manager to make the window fullscreen";
    bool hideBorder_, nearest_, fullscreen_;
    // When a window manager has made a window fullscreen, or never will.
    static constexpr std::chrono::milliseconds kFullscreenSettles{1000};
    std::optional<std::chrono::steady_clock::time_point> fullscreenCheck_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* source_ = nullptr;
    SDL_Texture* prescaled_ = nullptr;
    const Picture* latest_ = nullptr;  // the PC's picture, composed last
    Drawn drawn_;
    std::optional<Scaler> cpuScaler_;
    std::vector<uint32_t> scaled_;
    std::vector<uint32_t> staging_;  // the picture in the texture's format
    int surfaceWidth_ = 0, surfaceHeight_ = 0;
    bool dirty_ = true;
    // What the next present must draw: everything, or the lines flagged (one flag a
    // line of the picture) that changed since the last one.
    bool redrawAll_ = true;
    std::vector<uint8_t> changedLines_;
    bool overlayDrawn_ = false;  // the overlay is in the window's surface
    Session* session_ = nullptr;
    XrayShot shot_;
    bool shotKept_ = false;
    bool xrayShown_ = false;
    SDL_Texture* panelTexture_ = nullptr;
    std::vector<uint32_t> panelPixels_;
    std::vector<std::string> overlayShown_;
    std::optional<TimelineView> timelineShown_;
    uint64_t lastFrame_ = 0;
    std::FILE* beats_ = nullptr;  // RETRACE_HEARTBEAT
    ScreenshotWriter shots_;
    RealTimePacer pacer_;
    Controls controls_;
};

}  // namespace

std::unique_ptr<FrameSink> makeWindowSink(const Options& options, std::string& error) {
    auto sink = std::make_unique<WindowSink>(options);
    if (!sink->open(error)) return nullptr;
    return sink;
}

}  // namespace retrace::host
