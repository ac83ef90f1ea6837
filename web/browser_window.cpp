// The page's canvas as the program's window. The demo busy-waits deep inside its own
// loops, so the browser gets control back at frame boundaries: the module is built
// with Asyncify, and at each frame that is ahead of the wall clock the host awaits
// the browser's next animation frame, with the demo's whole stack put aside.
//
// Each animation frame says how much virtual time is due (the shared pacing); the
// PC runs until a frame ends beyond it, and the newest frame that was due is drawn:
// at most one new picture a refresh. The page (page.js) collects the keys and draws;
// this side maps them to PC keys with the shared key layer and hands the pictures out.
#include <emscripten.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/image_io.h"
#include "host/keys.h"
#include "host/real_time.h"
#include "host/scaler.h"
#include "host/window.h"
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
EM_JS(void, retracePagePresent, (const uint8_t* rgba, int width, int height, double frame), {
    Module.page.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, frame);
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
EM_JS(void, retracePageFinished, (double frames, double virtualNs), {
    Module.page.finished(frames, virtualNs);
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

constexpr int kFastForwardSpeed = 8;
// Without pacing the page still hands control back this often, to draw and read keys.
constexpr double kUnpacedSliceMs = 20;

RealTimePacer::WallClock::time_point wallAt(double ms) {
    return RealTimePacer::WallClock::time_point(
        std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double, std::milli>(ms)));
}

class BrowserSink : public FrameSink {
  public:
    explicit BrowserSink(const Options& options)
        : hideBorder_(options.hideBorder),
          nearest_(options.nearest),
          unpaced_(retracePageUnpaced() != 0),
          maxFrames_(options.maxFrames) {
        lastYieldMs_ = retracePageNow();
    }

    bool wantsPicture(uint64_t frameNumber) const override {
        if (!unpaced_ || paused_) return true;
        if (maxFrames_ && frameNumber >= *maxFrames_) return true;
        return retracePageNow() - lastYieldMs_ >= kUnpacedSliceMs * 0.75;
    }

    void frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) override {
        pacer_.setTiming(pc.timing());
        nowNs_ = pc.nowNs();
        if (unpaced_) {
            keep(picture);
            if (paused_ || retracePageNow() - lastYieldMs_ >= kUnpacedSliceMs) {
                do {
                    if (dirty_) present();
                    if (paused_) {
                        retracePageNextRefresh();
                    } else {
                        retracePageYield();
                    }
                    lastYieldMs_ = retracePageNow();
                    handleKeys(pc);
                } while (paused_);
            }
        } else {
            // A frame ahead of the wall clock waits for the refresh it is due by; the
            // newest frame already due is the one shown meanwhile.
            while (paused_ || !started_ || pc.nowNs() > dueNs_) {
                if (dirty_) present();
                const double wallMs = retracePageNextRefresh();
                handleKeys(pc);
                if (paused_) {
                    // One frame on, and paused again at its end.
                    if (stepsPending_ == 0) continue;
                    --stepsPending_;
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
        keys_.sendRepeats(pc);
    }

    void joined(Session& session) override { session_ = &session; }

    void screenEntered(std::string_view name, uint64_t frame) override {
        retracePageScreen(std::string(name).c_str(), static_cast<double>(frame), 1);
    }
    void screenLeft(std::string_view name, uint64_t frame) override {
        retracePageScreen(std::string(name).c_str(), static_cast<double>(frame), 0);
    }

    // The last frame stays on the page.
    void finish(uint64_t framesCompleted) override {
        if (dirty_) present();
        retracePageFinished(static_cast<double>(framesCompleted), static_cast<double>(nowNs_));
    }

  private:
    void keep(const Picture* picture) {
        if (!picture) return;
        latest_ = *picture;
        dirty_ = true;
    }

    // The picture as scanned out, at dot resolution (a pixel of a 320-pixel mode is
    // two dots wide, as the dumps write it), 8 bits a component, RGBA for the canvas.
    void toRgba(const Picture& picture, std::vector<uint8_t>& rgba, int& width, int& height) {
        const PictureRegion r = shownRegion(picture, hideBorder_);
        const int dots = picture.dotsPerPixel;
        width = r.width * dots;
        height = r.height;
        rgba.resize(static_cast<std::size_t>(width) * height * 4);
        uint8_t* out = rgba.data();
        for (int y = r.y; y < r.y + r.height; ++y) {
            for (int x = r.x; x < r.x + r.width; ++x) {
                const uint32_t c = toRgb8(picture.at(x, y));
                for (int d = 0; d < dots; ++d) {
                    *out++ = static_cast<uint8_t>(c >> 16);
                    *out++ = static_cast<uint8_t>(c >> 8);
                    *out++ = static_cast<uint8_t>(c);
                    *out++ = 255;
                }
            }
        }
    }

    void present() {
        dirty_ = false;
        if (!latest_) return;
        int width = 0, height = 0;
        toRgba(*latest_, rgba_, width, height);
        retracePagePresent(rgba_.data(), width, height, static_cast<double>(latest_->frameNumber));
    }

    void handleKeys(Pc& pc) {
        char code[40];
        for (int flags; (flags = retracePageNextKey(code, sizeof code)) >= 0;) {
            if (flags & 128) {
                // Keys held when the page lost the keyboard are let go, or they would
                // stick.
                queue_ = KeyEventQueue{};
                keys_.releaseAll(pc);
                setSpeed(1, pc);
                continue;
            }
            const auto key = keyForBrowserCode(code);
            if (!key) continue;
            queue_.push({*key, (flags & 1) != 0,
                         KeyModifiers{(flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0,
                                      (flags & 16) != 0, (flags & 32) != 0},
                         (flags & 64) != 0});
        }
        for (const HostKeyEvent& e : queue_.takeDue()) {
            if (e.down) {
                keyDown(e, pc);
            } else {
                keyUp(e, pc);
            }
        }
    }

    void setSpeed(int speed, Pc& pc) {
        if (pacer_.speed() == speed) return;
        pacer_.setSpeed(speed, pc.nowNs());
        resume_ = true;
        retracePageState(paused_, speed);
    }

    // The host's own keys, as in the window: they never reach the PC. Fullscreen
    // (F11) the page handles itself, as only a key handler of its own may ask for it.
    bool hostKeyDown(const HostKeyEvent& e, Pc& pc) {
        if (e.key == Key::F11) {
        } else if (e.key == Key::F12) {
            if (!e.repeat) screenshot(e.modifiers.shift);
        } else if (e.key == Key::Pause) {
            if (!e.repeat) {
                paused_ = !paused_;
                stepsPending_ = 0;
                if (!paused_) resume_ = true;
                retracePageState(paused_, pacer_.speed());
            }
        } else if (e.key == kFastForwardKey) {
            setSpeed(kFastForwardSpeed, pc);
        } else if (e.key == Key::Period && paused_) {
            ++stepsPending_;  // held, it steps at the browser's key repeat
        } else if (e.key == Key::PageDown || e.key == Key::PageUp) {
            // The jump happens at the end of this frame; it resumes a paused run.
            if (!e.repeat && session_) {
                if (e.key == Key::PageDown) {
                    session_->requestNextScreen();
                } else {
                    session_->requestRestart();
                }
                paused_ = false;
                resume_ = true;
                retracePageState(paused_, pacer_.speed());
            }
        } else {
            return false;
        }
        keys_.hostKeyDown(e.key);
        return true;
    }

    void keyDown(const HostKeyEvent& e, Pc& pc) {
        if (hostKeyDown(e, pc) || e.repeat) return;
        keys_.keyDown(e.key, e.modifiers, pc);
    }

    void keyUp(const HostKeyEvent& e, Pc& pc) {
        if (keys_.keyUp(e.key, pc) && e.key == kFastForwardKey) setSpeed(1, pc);
    }

    // As in the window: F12 the frame on the page at 4:3 (1280x960, the video's
    // scaling, like --dump-png --aspect 4:3); Shift+F12 as scanned out, dot for dot
    // (like --dump-png). The page encodes and downloads it.
    void screenshot(bool dots) {
        if (!latest_) return;
        char name[64];
        std::snprintf(name, sizeof name, "retrace-frame-%06" PRIu64 "%s.png", latest_->frameNumber,
                      dots ? "-dots" : "");
        const RgbImage image =
            dots ? pictureToImage(*latest_) : pictureToFourByThree(*latest_, hideBorder_, nearest_);
        std::vector<uint8_t> rgba;
        rgba.reserve(image.rgb.size() / 3 * 4);
        for (std::size_t i = 0; i < image.rgb.size(); i += 3) {
            rgba.insert(rgba.end(), {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2], 255});
        }
        retracePageDownload(rgba.data(), image.width, image.height, name);
    }

    bool hideBorder_, nearest_, unpaced_;
    std::optional<uint64_t> maxFrames_;
    RealTimePacer pacer_;
    KeyLayer keys_;
    KeyEventQueue queue_;
    std::optional<Picture> latest_;
    std::vector<uint8_t> rgba_;
    Session* session_ = nullptr;
    bool dirty_ = false;
    bool paused_ = false;
    int stepsPending_ = 0;  // "." pressed while paused: frames still to step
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
