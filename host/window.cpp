#include "host/window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "display/fatal.h"
#include "display/pc.h"
#include "host/image_io.h"
#include "host/keyboard.h"
#include "host/scaler.h"

namespace retrace::host {

namespace {

using WallClock = std::chrono::steady_clock;

// Virtual time runs this many times faster while the fast-forward key is held.
constexpr int kFastForwardSpeed = 8;
constexpr SDL_Scancode kFastForwardKey = SDL_SCANCODE_F10;
// Behind the wall clock by more than this (the host stalled, the window was being
// dragged), the pacing starts afresh instead of racing to catch up.
constexpr auto kMaxLag = std::chrono::milliseconds(250);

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

class WindowSink : public FrameSink {
  public:
    explicit WindowSink(const Options& options)
        : hideBorder_(options.hideBorder),
          nearest_(options.nearest),
          fullscreen_(options.fullscreen) {}

    ~WindowSink() override {
        if (prescaled_) SDL_DestroyTexture(prescaled_);
        if (source_) SDL_DestroyTexture(source_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool open(std::string& error) {
        // The program handles Ctrl+C itself, so that it ends at the next frame even
        // inside a busy-wait; the window must not present frames on vsync, or a 60 Hz
        // monitor would pace a 70 Hz demo.
        const auto set = [](const char* name) {
            const char* v = std::getenv(name);
            return v && *v;
        };
        // SDL would fall back to a window nobody sees; a run without a display
        // renders to a file instead (SDL_VIDEODRIVER still chooses any driver).
        const bool driverNamed = set("SDL_VIDEODRIVER");
        if (!driverNamed && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
            error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
            return false;
        }
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            return false;
        }
        const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        if (!driverNamed && (driver == "offscreen" || driver == "dummy")) {
            error = "SDL finds no display, only its " + driver + " driver";
            return false;
        }
        int width = 960, height = 720;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
            const Rect fit = fitFourByThree(usable.w * 9 / 10, usable.h * 9 / 10);
            if (fit.width < width) {
                width = fit.width;
                height = fit.height;
            }
        }
        // Hidden until the way of drawing is settled: giving up a GL renderer may
        // make SDL create the window anew.
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
        if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow("Retrace", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                   height, flags);
        if (!window_) {
            error = SDL_GetError();
            return false;
        }
        SDL_SetWindowMinimumSize(window_, 160, 120);
        // No flags: SDL prefers an accelerated renderer and honours SDL_RENDER_DRIVER.
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) {
            error = SDL_GetError();
            return false;
        }
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer_, &info);
        // A renderer named in SDL_RENDER_DRIVER is used as it is.
        const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
        if ((!named || !*named) && (!(info.flags & SDL_RENDERER_ACCELERATED) || softwareGl(info))) {
            // No GPU to scale with: the CPU scaler draws straight into the window's
            // surface, which costs a fraction of what emulating a GPU would.
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            if (!SDL_GetWindowSurface(window_)) {
                error = SDL_GetError();
                return false;
            }
        }
        SDL_ShowWindow(window_);
        if (fullscreen_) SDL_ShowCursor(SDL_DISABLE);
        SDL_DisplayMode display{};
        if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) ==
            0) {
            monitorHz_ = display.refresh_rate;
        }
        if (std::getenv("RETRACE_WINDOW_INFO")) {
            std::fprintf(stderr, "retrace: %s window drawn by %s, monitor at %d Hz\n",
                         SDL_GetCurrentVideoDriver(), renderer_ ? info.name : "the CPU scaler",
                         monitorHz_);
        }
        present();
        return true;
    }

    // Frames that end within a refresh already shown are not composed at all. The
    // frame ends about one period from now: the pacing sleeps until it does.
    bool wantsPicture(uint64_t) const override {
        if (paused_ || !based_) return true;
        return refreshAt(WallClock::now() + std::chrono::microseconds(14268 / speed_)) !=
               lastRefresh_;
    }

    void frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) override {
        if (picture) {
            if (!latest_ || latest_->pixels != picture->pixels || latest_->width != picture->width)
                dirty_ = true;
            latest_ = *picture;
        }
        pace(pc.nowNs());
        // Input is read as late as possible, just before the frame is shown; it
        // reaches the PC at this frame boundary.
        pumpEvents(pc);
        while (paused_) {
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, 50)) handleEvent(e, pc);
            if (interruptSignal) throw QuitRequest{128 + interruptSignal};
            if (dirty_) present();
            if (!paused_) rebase(pc.nowNs());
        }
        repeatKeys(pc);
        if (dirty_ && monitorCanShowAnother()) present();
    }

  private:
    // A monitor shows at most one new picture a refresh: a 70 Hz demo on a 60 Hz
    // monitor has one frame in seven that nobody could see, and it is not drawn.
    // Fast forward draws no more than 60 a second either.
    // A monitor that does not say its rate is taken for a 60 Hz one.
    int64_t refreshAt(WallClock::time_point t) const {
        const int hz = speed_ > 1 ? std::min(monitorHz_ > 0 ? monitorHz_ : 60, 60)
                                  : (monitorHz_ > 0 ? monitorHz_ : 60);
        return static_cast<int64_t>(std::chrono::duration<double>(t - windowOpened_).count() * hz);
    }
    bool monitorCanShowAnother() {
        const int64_t refresh = refreshAt(WallClock::now());
        if (refresh == lastRefresh_) return false;
        lastRefresh_ = refresh;
        return true;
    }

    void rebase(uint64_t nowNs) {
        wallBase_ = WallClock::now();
        virtualBase_ = nowNs;
        based_ = true;
    }

    // Sleeps until the wall clock has caught up with the PC's virtual time.
    void pace(uint64_t nowNs) {
        if (!based_) {
            rebase(nowNs);
            return;
        }
        const auto target = wallBase_ + std::chrono::nanoseconds((nowNs - virtualBase_) / speed_);
        const auto now = WallClock::now();
        if (target > now) {
            std::this_thread::sleep_until(target);
        } else if (now - target > kMaxLag) {
            rebase(nowNs);
        }
    }

    void pumpEvents(Pc& pc) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handleEvent(e, pc);
    }

    void handleEvent(const SDL_Event& e, Pc& pc) {
        switch (e.type) {
            case SDL_QUIT:
                throw QuitRequest{0};
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) throw QuitRequest{0};
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) releaseAllKeys(pc);
                dirty_ = true;
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                dirty_ = true;
                break;
            case SDL_KEYDOWN:
                keyDown(e.key, pc);
                break;
            case SDL_KEYUP:
                keyUp(e.key, pc);
                break;
            default:
                break;
        }
    }

    // The host's own keys: they act on the window and never reach the PC.
    bool hostKeyDown(const SDL_KeyboardEvent& k, Pc& pc) {
        const SDL_Scancode sc = k.keysym.scancode;
        const bool altEnter =
            (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (k.keysym.mod & KMOD_ALT);
        if (sc == SDL_SCANCODE_F11 || altEnter) {
            if (!k.repeat) toggleFullscreen();
        } else if (sc == SDL_SCANCODE_F12) {
            if (!k.repeat) screenshot((k.keysym.mod & KMOD_SHIFT) != 0);
        } else if (sc == SDL_SCANCODE_PAUSE) {
            if (!k.repeat) {
                paused_ = !paused_;
                updateTitle();
            }
        } else if (sc == kFastForwardKey) {
            if (speed_ != kFastForwardSpeed) {
                speed_ = kFastForwardSpeed;
                rebase(pc.nowNs());
                updateTitle();
            }
        } else {
            return false;
        }
        hostKeysDown_.push_back(sc);
        return true;
    }

    void keyDown(const SDL_KeyboardEvent& k, Pc& pc) {
        if (hostKeyDown(k, pc)) return;
        // The PC keyboard repeats by itself (Typematic), at its own rate.
        if (k.repeat) return;
        const auto key = pcKeyFor(k.keysym.scancode);
        if (!key) return;
        const SDL_Keymod mod = static_cast<SDL_Keymod>(k.keysym.mod);
        const KeyModifiers m{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0,
                             (mod & KMOD_CAPS) != 0, (mod & KMOD_NUM) != 0};
        const auto bios = biosKeyFor(*key, m);
        sendMake(*key, bios, pc);
        typematic_.press(*key, bios, pc.nowNs());
        for (const PcKey& h : heldKeys_) {
            if (h.makeCode == key->makeCode && h.extended == key->extended) return;
        }
        heldKeys_.push_back(*key);
    }

    void keyUp(const SDL_KeyboardEvent& k, Pc& pc) {
        const SDL_Scancode sc = k.keysym.scancode;
        for (auto it = hostKeysDown_.begin(); it != hostKeysDown_.end(); ++it) {
            if (*it != sc) continue;
            hostKeysDown_.erase(it);
            if (sc == kFastForwardKey) {
                speed_ = 1;
                rebase(pc.nowNs());
                updateTitle();
            }
            return;
        }
        const auto key = pcKeyFor(sc);
        if (!key) return;
        for (auto it = heldKeys_.begin(); it != heldKeys_.end(); ++it) {
            if (it->makeCode == key->makeCode && it->extended == key->extended) {
                heldKeys_.erase(it);
                break;
            }
        }
        typematic_.release(*key);
        sendBreak(*key, pc);
    }

    // The port holds the last byte the keyboard sent, so an E0h prefix is followed
    // at once by its code.
    static void sendMake(const PcKey& key, std::optional<uint16_t> bios, Pc& pc) {
        if (key.extended) pc.keyEvent(0xE0);
        pc.keyEvent(key.makeCode);
        if (bios) pc.typeKey(*bios);
    }
    static void sendBreak(const PcKey& key, Pc& pc) {
        if (key.extended) pc.keyEvent(0xE0);
        pc.keyEvent(static_cast<uint8_t>(key.makeCode | 0x80));
    }

    // Keys held when the window loses the keyboard are let go, or they would stick.
    void releaseAllKeys(Pc& pc) {
        for (const PcKey& k : heldKeys_) sendBreak(k, pc);
        heldKeys_.clear();
        typematic_.releaseAll();
        if (speed_ != 1) {
            speed_ = 1;
            rebase(pc.nowNs());
            updateTitle();
        }
        hostKeysDown_.clear();
    }

    void repeatKeys(Pc& pc) {
        for (int n = typematic_.repeatsDue(pc.nowNs()); n > 0; --n) {
            sendMake(typematic_.key(), typematic_.biosKey(), pc);
        }
    }

    void toggleFullscreen() {
        fullscreen_ = !fullscreen_;
        SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
        dirty_ = true;
    }

    void updateTitle() {
        const char* title = paused_      ? "Retrace (paused: Pause resumes)"
                            : speed_ > 1 ? "Retrace (fast forward)"
                                         : "Retrace";
        SDL_SetWindowTitle(window_, title);
    }

    // The frame on screen, as scanned out (border included), as the dumps write it;
    // with Shift, as the window shows it: 4:3, 1280x960, the video's scaling.
    void screenshot(bool fourByThree) {
        if (!latest_) return;
        char name[64];
        std::snprintf(name, sizeof name, "retrace-frame-%06" PRIu64 "%s.png", latest_->frameNumber,
                      fourByThree ? "-4x3" : "");
        RgbImage image;
        if (fourByThree) {
            Scaler scaler(1280, 960, nearest_ ? ScaleFilter::Nearest : ScaleFilter::SharpBilinear);
            std::vector<uint32_t> pixels;
            scaler.scale(*latest_, shownRegion(*latest_, hideBorder_), pixels);
            image.width = 1280;
            image.height = 960;
            image.rgb.reserve(pixels.size() * 3);
            for (uint32_t p : pixels) {
                for (int shift : {16, 8, 0}) image.rgb.push_back(static_cast<uint8_t>(p >> shift));
            }
        } else {
            image = pictureToImage(*latest_);
        }
        std::string error;
        if (writePng(name, image, error)) {
            std::fprintf(stderr, "retrace: screenshot of frame %" PRIu64 " written to %s\n",
                         latest_->frameNumber, name);
        } else {
            std::fprintf(stderr, "retrace: screenshot: %s\n", error.c_str());
        }
    }

    bool ensureTexture(SDL_Texture*& texture, int access, int width, int height,
                       SDL_ScaleMode mode) {
        if (texture) {
            int w = 0, h = 0;
            SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
            if (w == width && h == height) return true;
            SDL_DestroyTexture(texture);
        }
        texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, access, width, height);
        if (!texture) return false;
        SDL_SetTextureScaleMode(texture, mode);
        return true;
    }

    // Shows the newest frame at 4:3: blown up by whole numbers into a texture
    // (nearest), then drawn linearly to the window's rectangle, which keeps pixels
    // sharp at any window size; or drawn nearest straight away with --nearest.
    void present() {
        dirty_ = false;
        lastPresent_ = WallClock::now();
        if (!renderer_) {
            presentWithCpu();
            return;
        }
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        if (latest_ && upload()) {
            int outW = 0, outH = 0;
            SDL_GetRendererOutputSize(renderer_, &outW, &outH);
            const Rect r = fitFourByThree(outW, outH);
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
        }
        SDL_RenderPresent(renderer_);
    }

    void presentWithCpu() {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) return;
        const Uint32 format = surface->format->format;
        const bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
        const Rect r = fitFourByThree(surface->w, surface->h);
        if (surface->w != surfaceWidth_ || surface->h != surfaceHeight_) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            surfaceWidth_ = surface->w;
            surfaceHeight_ = surface->h;
        }
        if (latest_ && r.width > 0) {
            if (!cpuScaler_ || cpuScaler_->targetWidth() != r.width ||
                cpuScaler_->targetHeight() != r.height) {
                cpuScaler_.emplace(r.width, r.height,
                                   nearest_ ? ScaleFilter::Nearest : ScaleFilter::SharpBilinear);
            }
            const PictureRegion region = shownRegion(*latest_, hideBorder_);
            if (direct && SDL_LockSurface(surface) == 0) {
                auto* base = static_cast<uint8_t*>(surface->pixels) +
                             static_cast<std::ptrdiff_t>(r.y) * surface->pitch;
                cpuScaler_->scale(*latest_, region, reinterpret_cast<uint32_t*>(base) + r.x,
                                  static_cast<std::size_t>(surface->pitch) / 4);
                SDL_UnlockSurface(surface);
            } else {
                cpuScaler_->scale(*latest_, region, scaled_);
                SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(
                    scaled_.data(), r.width, r.height, 32, r.width * 4, SDL_PIXELFORMAT_RGB888);
                SDL_Rect dest{r.x, r.y, r.width, r.height};
                if (from) {
                    SDL_BlitSurface(from, nullptr, surface, &dest);
                    SDL_FreeSurface(from);
                }
            }
        }
        SDL_UpdateWindowSurface(window_);
    }

    bool upload() {
        const Picture& p = *latest_;
        if (!ensureTexture(source_, SDL_TEXTUREACCESS_STREAMING, p.width, p.height,
                           SDL_ScaleModeNearest))
            return false;
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(source_, nullptr, &pixels, &pitch) != 0) return false;
        for (int y = 0; y < p.height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) +
                                                    static_cast<std::ptrdiff_t>(y) * pitch);
            const Rgb6* in = &p.pixels[static_cast<std::size_t>(y) * p.width];
            for (int x = 0; x < p.width; ++x) row[x] = 0xFF000000u | toRgb8(in[x]);
        }
        SDL_UnlockTexture(source_);
        return true;
    }

    bool hideBorder_, nearest_, fullscreen_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* source_ = nullptr;
    SDL_Texture* prescaled_ = nullptr;
    std::optional<Picture> latest_;
    std::optional<Scaler> cpuScaler_;
    std::vector<uint32_t> scaled_;
    int surfaceWidth_ = 0, surfaceHeight_ = 0;
    bool dirty_ = true;
    bool paused_ = false;
    int speed_ = 1;
    bool based_ = false;
    WallClock::time_point wallBase_{};
    WallClock::time_point lastPresent_{};
    WallClock::time_point windowOpened_ = WallClock::now();
    int64_t lastRefresh_ = -1;
    int monitorHz_ = 0;
    uint64_t virtualBase_ = 0;
    Typematic typematic_;
    std::vector<PcKey> heldKeys_;
    std::vector<SDL_Scancode> hostKeysDown_;
};

}  // namespace

std::unique_ptr<FrameSink> makeWindowSink(const Options& options, std::string& error) {
    auto sink = std::make_unique<WindowSink>(options);
    if (!sink->open(error)) return nullptr;
    return sink;
}

}  // namespace retrace::host
