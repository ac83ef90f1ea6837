#include "host/controls.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "driver/screens.h"
#include "pc/pc.h"

namespace retrace::host {

namespace {

// What a binding asks of the modifiers held: nothing, or that one of them is down.
enum class Needs : uint8_t { Nothing, Shift, Ctrl, Alt };

struct Binding {
    Control control;
    Key key;
    Needs needs;
    // Acts on the host's own repeat of a held key, too (the others act once a press).
    bool repeats;
    // The key as the overlay's key line names it; empty for a second key of a control.
    const char* label;
};

// The first row that matches a press wins: a row that needs a modifier comes before
// one of the same key that needs none.
constexpr Binding kBindings[] = {
    {Control::Pause, Key::Pause, Needs::Nothing, false, "Pause freeze"},
    {Control::Step, Key::Period, Needs::Nothing, true, ". step"},
    {Control::SeekBackFar, Key::Left, Needs::Shift, true, ""},
    {Control::SeekForwardFar, Key::Right, Needs::Shift, true, ""},
    {Control::SeekBack, Key::Left, Needs::Nothing, true, "Left/Right 5 s, Shift 30 s"},
    {Control::SeekForward, Key::Right, Needs::Nothing, true, ""},
    {Control::SeekStart, Key::Home, Needs::Nothing, false, "Home start"},
    {Control::RestartScreen, Key::PageUp, Needs::Nothing, false, "PgUp restart"},
    {Control::NextScreen, Key::PageDown, Needs::Nothing, false, "PgDn next"},
    {Control::FastForward, kFastForwardKey, Needs::Nothing, true, "F10 fast"},
    {Control::Fullscreen, Key::F11, Needs::Nothing, false, "F11 full"},
    {Control::Fullscreen, Key::Enter, Needs::Alt, false, ""},
    {Control::Fullscreen, Key::KeypadEnter, Needs::Alt, false, ""},
    {Control::ScreenshotDots, Key::F12, Needs::Shift, false, ""},
    {Control::Screenshot, Key::F12, Needs::Nothing, false, "F12 shot"},
    {Control::Record, Key::R, Needs::Ctrl, false, "Ctrl+R record"},
    {Control::Interrupt, Key::C, Needs::Ctrl, false, ""},
    {Control::Xray, Key::F3, Needs::Nothing, false, "F3 x-ray"},
};

}  // namespace

const std::vector<ControlHelp>& controlsHelp() {
    static const std::vector<ControlHelp> help{
        {"F12", "screenshot at 4:3, 1280x960, as the window shows it", {Control::Screenshot}},
        {"Shift+F12",
         "screenshot dot for dot, as scanned out (like --dump-png)",
         {Control::ScreenshotDots}},
        {"Pause", "freeze and resume the demo", {Control::Pause}},
        {". (while paused)", "one frame on", {Control::Step}},
        {"Left / Right",
         "5 s back / on, exactly as the run has it there (paused: stays so)",
         {Control::SeekBack, Control::SeekForward}},
        {"Shift+Left / Right", "30 s back / on", {Control::SeekBackFar, Control::SeekForwardFar}},
        {"Home", "to the start", {Control::SeekStart}},
        {"PgDn / PgUp",
         "the next screen / this screen from its start",
         {Control::NextScreen, Control::RestartScreen}},
        {"Ctrl+R", "start or stop recording (through ffmpeg)", {Control::Record}},
        {"F10 (held)", "fast forward: virtual time at 8x while held", {Control::FastForward}},
        {"F11, Alt+Enter", "toggle fullscreen", {Control::Fullscreen}},
        {"F3", "the x-ray view beside the picture, on or off (as --xray)", {Control::Xray}},
        {"Ctrl+C", "end the run as SIGINT does (status 130)", {Control::Interrupt}},
    };
    return help;
}

std::vector<Control> controlsWithoutHelp() {
    std::vector<Control> missing;
    for (const Binding& b : kBindings) {
        // Not std::ranges: the WebAssembly build's standard library has no algorithms there.
        const auto& help = controlsHelp();
        const bool described = std::any_of(help.begin(), help.end(), [&](const ControlHelp& h) {
            return std::find(h.controls.begin(), h.controls.end(), b.control) != h.controls.end();
        });
        if (!described && std::find(missing.begin(), missing.end(), b.control) == missing.end())
            missing.push_back(b.control);
    }
    return missing;
}

namespace {

bool held(Needs needs, const KeyModifiers& m) {
    switch (needs) {
        case Needs::Shift:
            return m.shift;
        case Needs::Ctrl:
            return m.ctrl;
        case Needs::Alt:
            return m.alt;
        case Needs::Nothing:
            break;
    }
    return true;
}

// The keys' line of the overlay: Esc is the demo's own key (it skips a screen), the
// rest are the bindings'.
std::string keysLine() {
    std::string line = "Esc skip";
    for (const Binding& b : kBindings) {
        if (*b.label) line += std::string("  ") + b.label;
    }
    return line;
}

}  // namespace

std::string screenshotName(uint64_t frame, bool dots) {
    char name[64];
    std::snprintf(name, sizeof name, "retrace-frame-%06" PRIu64 "%s.png", frame,
                  dots ? "-dots" : "");
    return name;
}

std::string recordingName(const std::tm& started, const char* ext) {
    char name[64];
    std::strftime(name, sizeof name, "retrace-%Y%m%d-%H%M%S.", &started);
    return name + std::string(ext);
}

Controls::Controls(ControlTarget& target, bool hideBorder, bool nearest,
                   std::function<Clock::time_point()> now)
    : target_(target), hideBorder_(hideBorder), nearest_(nearest), now_(std::move(now)) {}

void Controls::applyDueKeys(Pc& pc) {
    for (const HostKeyEvent& e : queue_.takeDue()) {
        if (!e.down) {
            keyUp(e, pc);
        } else if (!keyDown(e, pc) && !e.repeat) {
            // The PC keyboard repeats by itself (Typematic), at its own rate.
            keys_.keyDown(e.key, e.modifiers, pc);
        }
    }
}

// The controls' keys act on the host and never reach the PC, nor does their release.
// The step key is the PC's while the run is not paused.
bool Controls::keyDown(const HostKeyEvent& e, Pc& pc) {
    for (const Binding& b : kBindings) {
        if (b.key != e.key || !held(b.needs, e.modifiers)) continue;
        if (b.control == Control::Step && !paused_) continue;
        if (!e.repeat || b.repeats) act(b.control, e, pc);
        showOverlay();
        keys_.hostKeyDown(e.key);
        return true;
    }
    return false;
}

void Controls::keyUp(const HostKeyEvent& e, Pc& pc) {
    if (keys_.keyUp(e.key, pc) && e.key == kFastForwardKey) setSpeed(1, pc);
}

void Controls::act(Control control, const HostKeyEvent&, Pc& pc) {
    switch (control) {
        case Control::Pause:
            stepsPending_ = 0;
            setPaused(!paused_, pc);
            break;
        case Control::Step:
            ++stepsPending_;
            break;
        case Control::FastForward:
            setSpeed(kFastForwardSpeed, pc);
            break;
        case Control::NextScreen:
        case Control::RestartScreen:
            // The jump happens at the end of this frame; it resumes a paused run.
            if (!run_) break;
            if (control == Control::NextScreen) {
                run_->requestNextScreen();
            } else {
                run_->requestRestart();
            }
            stepsPending_ = 0;
            setPaused(false, pc);
            break;
        case Control::Screenshot:
        case Control::ScreenshotDots:
            screenshot(control == Control::ScreenshotDots);
            break;
        case Control::Record:
            target_.toggleRecording();
            break;
        case Control::Fullscreen:
            if (std::string why = target_.toggleFullscreen(); !why.empty()) notice(why);
            break;
        case Control::Interrupt:
            if (run_) run_->requestInterrupt();
            break;
        case Control::Xray:
            if (run_) run_->setXray(!run_->xray());
            break;
        case Control::SeekBack:
        case Control::SeekForward:
        case Control::SeekBackFar:
        case Control::SeekForwardFar:
        case Control::SeekStart: {
            // A seek made while paused shows its moment and stays paused.
            if (!run_) break;
            const bool far = control == Control::SeekBackFar || control == Control::SeekForwardFar;
            const uint64_t step = far ? kSeekFarStepNs : kSeekStepNs;
            const bool back = control == Control::SeekBack || control == Control::SeekBackFar;
            // Steps asked faster than the run carries them out add up.
            uint64_t from = pc.nowNs();
            if (const SeekMoment* pending = run_->pendingSeek()) {
                if (pending->kind == SeekMoment::Kind::Time) from = pending->timeNs;
                if (pending->kind == SeekMoment::Kind::Frame && pending->frame <= 1) from = 0;
            }
            SeekMoment m;
            if (control == Control::SeekStart || (back && from <= step)) {
                m.frame = 1;  // the first picture
            } else {
                m.kind = SeekMoment::Kind::Time;
                m.timeNs = back ? from - step : from + step;
            }
            run_->requestSeek(m);
            stepsPending_ = 0;
            showTimeline();
            break;
        }
    }
}

std::optional<TimelineView> Controls::timeline(uint64_t frame) const {
    if (!run_ || (!pointerOverTimeline_ && now_() >= timelineUntil_)) return std::nullopt;
    const RunTimeline t = run_->timeline();
    if (t.frames == 0) return std::nullopt;
    TimelineView view;
    const double frames = static_cast<double>(t.frames);
    std::string last;
    for (const RunTimeline::Mark& m : t.marks) {
        // The title's second pass (its erasure) is the title still.
        if (m.screen == last) continue;
        last = m.screen;
        view.marks.push_back(
            {static_cast<double>(m.frame) / frames, m.title.empty() ? m.screen : m.title});
    }
    view.position = std::min(1.0, static_cast<double>(frame) / frames);
    return view;
}

void Controls::seekToTimeline(double at) {
    if (!run_) return;
    const RunTimeline t = run_->timeline();
    SeekMoment m;
    m.frame = std::max<uint64_t>(
        1, static_cast<uint64_t>(std::clamp(at, 0.0, 1.0) * static_cast<double>(t.frames)));
    if (t.frames > 0 && m.frame >= t.frames) m.frame = t.frames - 1;
    run_->requestSeek(m);
    showTimeline();
}

void Controls::showTimeline() {
    timelineUntil_ = now_() + std::chrono::seconds(2);
}

void Controls::focusLost(Pc& pc) {
    queue_ = KeyEventQueue{};
    keys_.releaseAll(pc);
    setSpeed(1, pc);
}

bool Controls::takeStep() {
    if (!paused_ || stepsPending_ == 0) return false;
    --stepsPending_;
    return true;
}

void Controls::setSpeed(int speed, Pc& pc) {
    if (speed_ == speed) return;
    speed_ = speed;
    target_.stateChanged(pc);
}

void Controls::setPaused(bool paused, Pc& pc) {
    if (paused_ == paused) return;
    paused_ = paused;
    target_.stateChanged(pc);
}

// F12: the frame on show at 4:3 as the window shows it (1280x960, the video's scaling,
// like --dump-png --aspect 4:3); Shift+F12: as scanned out, dot for dot (like
// --dump-png).
void Controls::screenshot(bool dots) {
    const Picture* picture = target_.shownPicture();
    if (!picture) return;
    target_.saveScreenshot(
        screenshotName(picture->frameNumber, dots),
        [picture = *picture, dots, hideBorder = hideBorder_, nearest = nearest_,
         view = target_.shownView()] {
            return view(dots ? pictureToImage(picture)
                             : pictureToFourByThree(picture, hideBorder, nearest));
        });
}

void Controls::showOverlay() {
    overlayUntil_ = now_() + std::chrono::seconds(2);
}

void Controls::notice(std::string text) {
    notice_ = std::move(text);
    noticeUntil_ = now_() + std::chrono::seconds(4);
}

std::vector<std::string> Controls::overlayLines() const {
    const Clock::time_point now = now_();
    const bool noticing = now < noticeUntil_;
    if (now >= overlayUntil_ && !noticing) return {};
    std::string first = run_ ? run_->currentScreen() : "";
    for (const ScreenInfo& info : screens()) {
        if (info.name == first)
            first = std::string(info.title) + "  " + std::string(info.description);
    }
    if (paused_) first += "  [paused]";
    if (target_.recording()) first += "  [recording]";
    return {first, noticing ? notice_ : keysLine()};
}

const char* Controls::title() const {
    return paused_      ? "Retrace (paused: Pause resumes, . steps)"
           : speed_ > 1 ? "Retrace (fast forward)"
                        : "Retrace";
}

}  // namespace retrace::host
