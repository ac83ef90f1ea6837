// The page's canvas as the program's window. The demo busy-waits deep inside its own
// loops, so the browser gets control back at frame boundaries: the module is built
// with Asyncify, and at each frame that is ahead of the wall clock the host awaits
// the browser's next animation frame, with the demo's whole stack put aside.
//
// Each animation frame says how much virtual time is due (the shared pacing); the
// PC runs until a frame ends beyond it, and the newest frame that was due is drawn:
// at most one new picture a refresh. The page (page.js) collects the keys and draws;
// this side hands them to the shared controls and the pictures out. What the controls
// ask of the platform (a download, fullscreen, a recording of the canvas, the overlay
// line) the page's controls module (controls.js) carries out.
#include <emscripten.h>
#include <emscripten/fiber.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "host/controls.h"
#include "host/image_io.h"
#include "host/keys.h"
#include "host/real_time.h"
#include "host/scaler.h"
#include "host/session.h"
#include "host/window.h"
#include "host/xray_view.h"
#include "pc/pc.h"
#include "support/fatal.h"
#include "web/browser_keys.h"

// clang-format off
EM_ASYNC_JS(double, retracePageNextRefresh, (), {
    return await Module.page.nextRefresh();
});
EM_ASYNC_JS(void, retracePageYield, (), {
    await Module.page.yieldNow();
});
EM_JS(double, retracePageNow, (), {
    return performance.now();
});
EM_JS(int, retracePageUnpaced, (), {
    return Module.page.unpaced ? 1 : 0;
});
// A picture for the page: `height` rows of `width` pixels, 0x00RRGGBB with 6-bit
// components, each row `pitch` pixels after the one before; rows `first` to `end` (not
// included) changed since the last picture handed over.
EM_JS(void, retracePagePresent, (const uint32_t* pixels, int width, int height, int pitch, int dots,
                                 int first, int end, double frame), {
    Module.page.present({ heap: HEAPU8.buffer, offset: pixels, width, height, pitch, dots, first, end }, frame);
});
EM_JS(void, retracePageXray, (const uint8_t* rgb, int width, int height), {
    if (Module.page.xray) Module.page.xray(HEAPU8.subarray(rgb, rgb + width * height * 3), width, height);
});
EM_JS(void, retracePageDownload, (const uint8_t* rgba, int width, int height, const char* name), {
    Module.page.download(HEAPU8.slice(rgba, rgba + width * height * 4), width, height,
                         UTF8ToString(name));
});
EM_JS(void, retracePageScreen, (const char* name, double frame, int entered), {
    Module.page.screen(UTF8ToString(name), frame, entered != 0);
});
EM_JS(void, retracePageState, (int paused, int speed), {
    Module.page.state(paused != 0, speed);
});
EM_JS(void, retracePageFullscreen, (), {
    Module.page.fullscreen();
});
// 1 when a recording of the canvas began, 0 when the one running stopped (and was
// offered as `name`), -1 when the browser cannot record.
EM_JS(int, retracePageRecord, (const char* name), {
    return Module.page.record(UTF8ToString(name));
});
EM_JS(void, retracePageOverlay, (const char* text), {
    Module.page.overlay(UTF8ToString(text));
});
// The run played ahead is done: every seek from here on replays within one screen.
EM_JS(void, retracePagePlayedAhead, (), {
    if (Module.page.playedAhead) Module.page.playedAhead();
});
EM_JS(void, retracePageFinished, (double frames, double virtualNs), {
    Module.page.finished(frames, virtualNs);
});
// Seeking: where the screens start (JSON: frames, and the marks' screen, title and
// frame), sent when that changes; the frame the page wants a link to (-1 when it wants
// none) and the clock and keys such a link carries, its answer; and the next moment the
// page asked to go to (a moment as --at takes it; 0 when there is none).
EM_JS(void, retracePageTimeline, (const char* json), {
    if (Module.page.timeline) Module.page.timeline(UTF8ToString(json));
});
EM_JS(double, retracePageLinkAsked, (), {
    const frame = Module.page.linkAsked;
    Module.page.linkAsked = null;
    return typeof frame === 'number' ? frame : -1;
});
EM_JS(void, retracePageLink, (const char* clock, const char* keys), {
    if (Module.page.link) Module.page.link(UTF8ToString(clock), UTF8ToString(keys));
});
EM_JS(int, retracePageNextSeek, (char* moment, int size), {
    const m = Module.page.seeks && Module.page.seeks.shift();
    if (m === undefined) return 0;
    stringToUTF8(String(m), moment, size);
    return 1;
});
// The next key event the page saw: its KeyboardEvent.code into `code`, and flags
// (1 down, 2 Shift, 4 Ctrl, 8 Alt, 16 Caps Lock, 32 Num Lock, 64 the browser's own
// repeat, 128 the page lost the keyboard); -1 when there is none.
EM_JS(int, retracePageNextKey, (char* code, int size), {
    const e = Module.page.keys.shift();
    if (!e) return -1;
    stringToUTF8(e.code, code, size);
    return e.flags;
});
// clang-format on

namespace retrace::host {

namespace {

// Without pacing the page still hands control back this often, to draw and read keys:
// the first frame begun after the slice is composed, and at its end the page draws it
// and the browser has its turn.
constexpr double kUnpacedSliceMs = 40;

RealTimePacer::WallClock::time_point wallAt(double ms) {
    return RealTimePacer::WallClock::time_point(
        std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double, std::milli>(ms)));
}

// The whole run played ahead (AheadRun) on a stack of its own, a fiber, in the time the
// page waits for the display's next refresh: a slice at a time, each handing control
// back at the first frame boundary past its end. Left where it is if the program ends
// first.
class PageAhead {
  public:
    PageAhead(const Options& options, double clockSeconds, Session* from = nullptr)
        : run_(options, clockSeconds, options.dataDir.value_or("/data"), AheadRun::Where::Played,
               from),
          stack_(4 << 20),
          mainAsync_(256 << 10),
          aheadAsync_(256 << 10) {}
    // Ended at its next frame boundary, so that what its stack holds is given back; at
    // the program's end (abandon) left as it is.
    ~PageAhead() {
        if (!started_ || abandoned_ || run_.done()) return;
        run_.stop();
        until_ = 0;
        while (!run_.done()) emscripten_fiber_swap(&main_, &ahead_);
    }
    PageAhead(const PageAhead&) = delete;
    PageAhead& operator=(const PageAhead&) = delete;
    void abandon() { abandoned_ = true; }
    AheadRun& run() { return run_; }

    // Plays on for `ms` milliseconds or so.
    void playFor(double ms) {
        if (run_.done()) return;
        if (!started_) {
            started_ = true;
            emscripten_fiber_init_from_current_context(&main_, mainAsync_.data(),
                                                       mainAsync_.size());
            emscripten_fiber_init(&ahead_, &PageAhead::entry, this, stack_.data(), stack_.size(),
                                  aheadAsync_.data(), aheadAsync_.size());
        }
        until_ = retracePageNow() + ms;
        emscripten_fiber_swap(&main_, &ahead_);
        if (run_.done() && !told_) {
            told_ = true;
            retracePagePlayedAhead();
        }
    }

  private:
    static void entry(void* self) {
        auto* p = static_cast<PageAhead*>(self);
        p->run_.play([p] {
            if (retracePageNow() >= p->until_) emscripten_fiber_swap(&p->ahead_, &p->main_);
        });
        // Never taken up again.
        for (;;) emscripten_fiber_swap(&p->ahead_, &p->main_);
    }

    // Stacks at 16-byte boundaries, as the machine's stack pointer keeps.
    struct alignas(16) Block {
        char bytes[16];
    };
    struct Stack {
        explicit Stack(std::size_t size) : blocks(size / sizeof(Block)) {}
        char* data() { return blocks.data()->bytes; }
        std::size_t size() const { return blocks.size() * sizeof(Block); }
        std::vector<Block> blocks;
    };
    AheadRun run_;
    Stack stack_, mainAsync_, aheadAsync_;
    emscripten_fiber_t main_{}, ahead_{};
    double until_ = 0;
    bool started_ = false, told_ = false, abandoned_ = false;
};

// Of each refresh the page waits for, what the run played ahead may take.
constexpr double kAheadSliceMs = 6;

// Between screens the seek bar's timeline is looked at again after this many frames.
constexpr uint64_t kTimelineEveryFrames = 32;

class BrowserSink : public FrameSink, public ControlTarget {
  public:
    explicit BrowserSink(const Options& options)
        : options_(options),
          hideBorder_(options.hideBorder),
          unpaced_(retracePageUnpaced() != 0),
          maxFrames_(options.maxFrames),
          controls_(*this, options.hideBorder, options.nearest) {
        lastYieldMs_ = retracePageNow();
        controls_.showOverlay();
    }

    bool wantsPicture(uint64_t frameNumber) override {
        if (!unpaced_ || controls_.paused()) return true;
        if (maxFrames_ && frameNumber >= *maxFrames_) return true;
        return retracePageNow() - lastYieldMs_ >= kUnpacedSliceMs;
    }

    void frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) override {
        pacer_.setTiming(pc.timing());
        nowNs_ = pc.nowNs();
        // After a seek the run goes on from another moment: real time from here.
        if (frameNumber != lastFrame_ + 1) {
            timelineDue_ = true;
            resume_ = true;
            // Due again from this frame: not at once up to where the run was.
            dueNs_ = 0;
            controls_.showTimeline();
            // The moment's picture is the one to show, paused or not.
            keep(picture);
        }
        lastFrame_ = frameNumber;
        // Watched as the window is: the whole run played ahead in the page's idle time.
        if (!aheadTried_ && session_) {
            aheadTried_ = true;
            if (options_.screen.empty() && !unpaced_) {
                const double clock = pc.timeOfDayAtPowerOn();
                ahead_ = std::make_unique<PageAhead>(options_, clock, session_);
                session_->watchAhead(&ahead_->run());
                // A key of the viewer's took the run elsewhere: played ahead again from there.
                session_->onLeftTheRunAhead([this, clock](Session& s) {
                    ahead_.reset();
                    ahead_ = std::make_unique<PageAhead>(options_, clock, &s);
                    s.watchAhead(&ahead_->run());
                });
            }
        }
        if (clock_.empty()) {
            const auto hundredths = static_cast<long>(pc.timeOfDayAtPowerOn() * 100.0 + 1e-7);
            char text[16];
            std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld.%02ld", hundredths / 360000 % 24,
                          hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100);
            clock_ = text;
        }
        if (unpaced_) {
            keep(picture);
            // A frame that ended past the slice without a picture (it began before the
            // slice ended) leaves the turn to the next, which has one.
            const double sinceYield = retracePageNow() - lastYieldMs_;
            if (controls_.paused() || (sinceYield >= kUnpacedSliceMs && picture) ||
                sinceYield >= 2 * kUnpacedSliceMs) {
                do {
                    tellSeeking();
                    if (dirty_) present();
                    if (controls_.paused()) {
                        retracePageNextRefresh();
                    } else {
                        retracePageYield();
                    }
                    lastYieldMs_ = retracePageNow();
                    handleKeys(pc);
                    if (controls_.takeStep() || seekAsked()) break;
                } while (controls_.paused());
            }
        } else {
            tellSeeking();
            // A frame ahead of the wall clock waits for the refresh it is due by; the
            // newest frame already due is the one shown meanwhile.
            while (controls_.paused() || !started_ || pc.nowNs() > dueNs_) {
                if (dirty_) present();
                if (ahead_) ahead_->playFor(kAheadSliceMs);
                const double wallMs = retracePageNextRefresh();
                handleKeys(pc);
                if (controls_.paused()) {
                    // One frame on, and paused again at its end; a seek goes to its
                    // moment and stays paused there.
                    if (seekAsked()) break;
                    if (!controls_.takeStep()) continue;
                    resume_ = true;
                    break;
                }
                if (!started_ || resume_) pacer_.rebase(pc.nowNs(), wallAt(wallMs));
                started_ = true;
                resume_ = false;
                dueNs_ = pacer_.dueAtRefresh(wallAt(wallMs), pc.nowNs());
            }
            keep(picture);
        }
        controls_.sendRepeats(pc);
    }

    void joined(Session& session) override {
        session_ = &session;
        controls_.joined(session);
    }

    void screenEntered(std::string_view name, uint64_t frame) override {
        timelineDue_ = true;
        retracePageScreen(std::string(name).c_str(), static_cast<double>(frame), 1);
    }
    void screenLeft(std::string_view name, uint64_t frame) override {
        timelineDue_ = true;
        retracePageScreen(std::string(name).c_str(), static_cast<double>(frame), 0);
    }

    // The last frame stays on the page.
    void finish(uint64_t framesCompleted) override {
        timelineDue_ = true;
        tellSeeking();
        if (session_) {
            session_->watchAhead(nullptr);
            session_->onLeftTheRunAhead({});
        }
        if (ahead_) ahead_->abandon();
        if (dirty_) present();
        retracePageFinished(static_cast<double>(framesCompleted), static_cast<double>(nowNs_));
    }

  private:
    // A copy of the PC's picture (the PC composes the next into its own while this one
    // is still to be shown); of a picture of the same shape only the lines that changed
    // since the one kept are copied.
    void keep(const Picture* picture) {
        if (!picture) return;
        dirty_ = true;
        // The x-ray panel of the frame kept, drawn now, while the record is that frame's.
        shotKept_ = session_ && session_->xrayShot(picture->frameNumber, shot_);
        const auto lines = static_cast<std::size_t>(picture->height);
        const bool sameShape =
            latest_ && latest_->mode == picture->mode && latest_->width == picture->width &&
            latest_->height == picture->height && latest_->dotsPerPixel == picture->dotsPerPixel &&
            latest_->borderLeft == picture->borderLeft &&
            latest_->borderTop == picture->borderTop &&
            latest_->pixels.size() == picture->pixels.size() &&
            picture->pixels.size() == lines * static_cast<std::size_t>(picture->width) &&
            picture->lineVersions.size() == lines && picture->version >= latest_->version;
        if (!sameShape) {
            latest_ = *picture;
            return;
        }
        Picture& kept = *latest_;
        if (picture->version != kept.version) {
            // A run of changed lines at a time: the lines lie one after the other, and
            // one long copy costs far less than a call a line.
            const auto width = static_cast<std::size_t>(picture->width);
            const auto changed = [&](std::size_t y) {
                return picture->lineVersions[y] > kept.version;
            };
            for (std::size_t y = 0; y < lines;) {
                if (!changed(y)) {
                    ++y;
                    continue;
                }
                std::size_t end = y + 1;
                while (end < lines && changed(end)) ++end;
                std::copy_n(picture->pixels.begin() + static_cast<std::ptrdiff_t>(y * width),
                            (end - y) * width,
                            kept.pixels.begin() + static_cast<std::ptrdiff_t>(y * width));
                y = end;
            }
        }
        kept.frameNumber = picture->frameNumber;
        kept.version = picture->version;
        kept.lineVersions = picture->lineVersions;
        kept.repeatsLineAbove = picture->repeatsLineAbove;
    }

    // The panel beside the picture while the view is on; gone when it goes off.
    void presentXray() {
        if (shotKept_ && session_->xray()) {
            retracePageXray(shot_.panel.rgb.data(), shot_.panel.width, shot_.panel.height);
            xrayShown_ = true;
        } else if (xrayShown_) {
            retracePageXray(nullptr, 0, 0);
            xrayShown_ = false;
        }
    }

    // The picture as scanned out, a pixel of the mode each (the page scales it as the
    // window does, and knows a pixel of a 320-pixel mode is two dots wide), straight
    // from the kept copy; only the rows that changed since the last one are marked.
    void present() {
        dirty_ = false;
        if (!latest_) return;
        const Picture& p = *latest_;
        const PictureRegion r = shownRegion(p, hideBorder_);
        const bool sameShape = shown_.width == p.width && shown_.height == p.height &&
                               shown_.mode == p.mode && shown_.borderLeft == p.borderLeft &&
                               shown_.borderTop == p.borderTop &&
                               p.lineVersions.size() == static_cast<std::size_t>(p.height);
        int first = 0, end = r.height;
        if (sameShape) {
            while (first < end && p.lineVersions[r.y + first] <= shown_.version) ++first;
            while (end > first && p.lineVersions[r.y + end - 1] <= shown_.version) --end;
        }
        shown_ = {p.mode, p.width, p.height, p.borderLeft, p.borderTop, p.version};
        retracePagePresent(&p.pixels[static_cast<std::size_t>(r.y) * p.width + r.x], r.width,
                           r.height, p.width, p.dotsPerPixel, first, end,
                           static_cast<double>(p.frameNumber));
        presentXray();
    }

    void handleKeys(Pc& pc) {
        char code[40];
        for (int flags; (flags = retracePageNextKey(code, sizeof code)) >= 0;) {
            if (flags & 128) {
                controls_.focusLost(pc);
                continue;
            }
            const auto key = keyForBrowserCode(code);
            if (!key) continue;
            controls_.push({*key, (flags & 1) != 0,
                            KeyModifiers{(flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0,
                                         (flags & 16) != 0, (flags & 32) != 0},
                            (flags & 64) != 0});
        }
        controls_.applyDueKeys(pc);
        char moment[64];
        while (retracePageNextSeek(moment, sizeof moment)) {
            SeekMoment m;
            if (session_ && parseSeekMoment(moment, m).empty()) {
                session_->requestSeek(m);
                controls_.showTimeline();
                timelineDue_ = true;
            }
        }
        const double linkFrame = retracePageLinkAsked();
        if (linkFrame >= 0 && session_) {
            retracePageLink(clock_.c_str(),
                            session_->linkKeys(static_cast<uint64_t>(linkFrame)).c_str());
        }
        showOverlay();
    }

    bool seekAsked() const { return session_ && session_->seekAsked(); }

    // What the page's seek bar needs, when it changes: the marks move when a screen is
    // entered or left and when the run goes elsewhere; the frames grow as the run goes
    // past where the screens were thought to end, and are known once the run played ahead
    // is done, which a look every half second or so catches.
    void tellSeeking() {
        if (!session_) return;
        if (!timelineDue_ && lastFrame_ - timelineFrame_ < kTimelineEveryFrames) return;
        timelineDue_ = false;
        timelineFrame_ = lastFrame_;
        const RunTimeline t = session_->timeline();
        std::string json = "{\"frames\":" + std::to_string(t.frames) + ",\"marks\":[";
        std::string last;
        for (const RunTimeline::Mark& m : t.marks) {
            if (m.screen == last) continue;  // the title's second pass is the title still
            last = m.screen;
            const std::string& title = m.title.empty() ? m.screen : m.title;
            json += std::string(json.back() == '[' ? "" : ",") + "{\"screen\":\"" + m.screen +
                    "\",\"title\":\"" + title + "\",\"frame\":" + std::to_string(m.frame) +
                    ",\"known\":" + (m.known ? "true" : "false") + "}";
        }
        json += "]}";
        if (json != timelineSent_) {
            timelineSent_ = json;
            retracePageTimeline(json.c_str());
        }
    }

    // The overlay's lines to the page when they change.
    void showOverlay() {
        std::vector<std::string> lines = controls_.overlayLines();
        if (lines == overlayShown_) return;
        overlayShown_ = std::move(lines);
        std::string text;
        for (const std::string& line : overlayShown_) text += line + "\n";
        retracePageOverlay(text.c_str());
    }

    // The controls' calls (ControlTarget).
    const Picture* shownPicture() const override { return latest_ ? &*latest_ : nullptr; }

    // The page encodes and downloads it.
    void saveScreenshot(const std::string& name, std::function<RgbImage()> make) override {
        const RgbImage image = make();
        std::vector<uint8_t> rgba;
        rgba.reserve(image.rgb.size() / 3 * 4);
        for (std::size_t i = 0; i < image.rgb.size(); i += 3) {
            rgba.insert(rgba.end(), {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2], 255});
        }
        retracePageDownload(rgba.data(), image.width, image.height, name.c_str());
    }

    // A WebM of the canvas, offered as a download when it stops.
    void toggleRecording() override {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        const int state = retracePageRecord(recordingName(local, "webm").c_str());
        if (state < 0) {
            controls_.notice("this browser cannot record video");
        } else if (state == 1) {
            controls_.notice("recording (Ctrl+R stops and downloads it)");
        } else if (state == 2) {
            controls_.notice(
                "recording: no picture was shown while it was on, nothing to download");
        }
        recording_ = state == 1;
    }
    bool recording() const override { return recording_; }

    // Only a key handler of the page's own may ask for fullscreen; the browser lets
    // one that follows a key press closely do so.
    std::string toggleFullscreen() override {
        retracePageFullscreen();
        return {};
    }

    void stateChanged(Pc& pc) override {
        if (pacer_.speed() != controls_.speed()) pacer_.setSpeed(controls_.speed(), pc.nowNs());
        resume_ = true;
        retracePageState(controls_.paused(), controls_.speed());
    }

    const Options& options_;
    std::unique_ptr<PageAhead> ahead_;
    bool aheadTried_ = false;
    bool hideBorder_, unpaced_;
    std::optional<uint64_t> maxFrames_;
    RealTimePacer pacer_;
    Controls controls_;
    std::optional<Picture> latest_;
    Session* session_ = nullptr;
    uint64_t lastFrame_ = 0;
    std::string clock_;  // the clock the run started with, as --clock takes it
    std::string timelineSent_;
    bool timelineDue_ = true;
    uint64_t timelineFrame_ = 0;  // the frame the timeline was last looked at
    XrayShot shot_;
    bool shotKept_ = false;
    bool xrayShown_ = false;
    // What the page has of the picture: its shape and version.
    struct Shown {
        VideoMode mode = VideoMode::Text80x25;
        int width = 0, height = 0, borderLeft = 0, borderTop = 0;
        uint64_t version = 0;
    } shown_;
    std::vector<std::string> overlayShown_;
    bool recording_ = false;
    bool dirty_ = false;
    bool started_ = false;
    bool resume_ = false;
    uint64_t dueNs_ = 0;
    uint64_t nowNs_ = 0;
    double lastYieldMs_ = 0;
};

}  // namespace

std::unique_ptr<FrameSink> makeWindowSink(const Options& options, std::string&) {
    return std::make_unique<BrowserSink>(options);
}

}  // namespace retrace::host
