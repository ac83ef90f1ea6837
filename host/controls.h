#pragma once
// The viewer's controls, written once for every live host (the SDL window, the page):
// pause, step, fast forward, the jumps to the next screen and back to the start of
// this one, screenshots, recording, fullscreen, the overlay line and the keys let go
// when the host loses the keyboard. A host adapter turns its platform's key events
// into HostKeyEvent, hands them in at frame boundaries and carries out what the
// controls ask of it through ControlTarget; keys that are no control go on to the PC.
//
// Adding a control:
//   1. a value in `Control`, and a row in the binding table (controls.cpp) that names
//      its key, the modifiers it needs and its label on the overlay's key line;
//   2. its effect in Controls::act: state kept here (like pause), a request to the run
//      (RunRequests, which the session implements: like the screen jumps), or a call
//      the platform carries out (ControlTarget, which each adapter implements: like
//      fullscreen);
//   3. a row in the help table beside the bindings (controls.cpp), which --help and the
//      manual list;
//   4. a row in the controls' test table (tests/host/controls_test.cpp).
#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/image_io.h"
#include "host/keys.h"
#include "host/seek.h"

namespace retrace {
class Pc;
struct Picture;
}  // namespace retrace

namespace retrace::host {

enum class Control : uint8_t {
    Pause,           // freezes virtual time, or lets it run again
    Step,            // while paused: one frame on (held, at the host's key repeat)
    FastForward,     // held: virtual time runs kFastForwardSpeed times as fast
    NextScreen,      // the next screen of the sequence (the end after the last)
    RestartScreen,   // the current screen from its start
    Screenshot,      // the frame on show at 4:3, as the window shows it
    ScreenshotDots,  // the frame on show as scanned out, dot for dot
    Record,          // a recording started or stopped
    Fullscreen,      // fullscreen on or off
    Interrupt,       // the end of the run, as SIGINT ends it (a recording closed whole)
    Xray,            // the x-ray view beside the picture, on or off
    SeekBack,        // 5 s back (a seek: the moment exactly as the run had it)
    SeekForward,     // 5 s on
    SeekBackFar,     // 30 s back
    SeekForwardFar,  // 30 s on
    SeekStart,       // to the start
};

// The seeks' steps of virtual time.
constexpr uint64_t kSeekStepNs = 5'000'000'000ull;
constexpr uint64_t kSeekFarStepNs = 30'000'000'000ull;

// The timeline along the bottom of a live host's view: the run's length with a mark
// and a name at every screen's start, and where the run is.
struct TimelineView {
    struct Mark {
        double at = 0;  // 0 (the start) to 1 (the end)
        std::string label;
        bool operator==(const Mark&) const = default;
    };
    std::vector<Mark> marks;
    double position = 0;  // where the frame on show is, 0 to 1
    bool operator==(const TimelineView&) const = default;
};

// Virtual time runs this many times faster while the fast-forward key is held.
constexpr int kFastForwardSpeed = 8;

// Where the run's screens start, for a timeline: each entry of the sequence the run
// has reached (or, beyond it, is expected to reach: `known` false), and the frames of
// the whole run.
struct RunTimeline {
    struct Mark {
        std::string screen;
        uint64_t frame = 0;
        bool known = true;
        std::string title;  // as a viewer names the screen
    };
    std::vector<Mark> marks;
    uint64_t frames = 0;
    bool framesKnown = false;
};

// What the run does for the controls; acted on at the end of the frame in progress.
// The session implements it.
class RunRequests {
  public:
    virtual ~RunRequests() = default;
    virtual void requestNextScreen() = 0;
    virtual void requestRestart() = 0;
    // The run ends at the end of this frame as an interrupt (Ctrl+C) ends it.
    virtual void requestInterrupt() = 0;
    // Go to a moment (a seek: exact, from states the run keeps on its way).
    virtual void requestSeek(const SeekMoment& moment) = 0;
    // The seek asked for and not yet carried out, if any: a second step asked before the
    // first is carried out goes on from where the first goes.
    virtual const SeekMoment* pendingSeek() const { return nullptr; }
    virtual RunTimeline timeline() const = 0;
    // The screen running (its routine name); empty before the first one.
    virtual const std::string& currentScreen() const = 0;
    // The x-ray view (host/xray_view.h), on or off from the end of this frame.
    virtual void setXray(bool on) = 0;
    virtual bool xray() const = 0;
};

// What the platform does for the controls; each adapter implements it.
class ControlTarget {
  public:
    virtual ~ControlTarget() = default;
    // The frame on show, null before the first one.
    virtual const Picture* shownPicture() const = 0;
    // Writes or offers the image that `make` makes under the file name `name`. `make`
    // holds what it needs of the moment the shot was taken: a host may call it later, on
    // a thread of its own (scaling the picture and putting the x-ray view beside it take
    // longer than a frame's turn should).
    virtual void saveScreenshot(const std::string& name, std::function<RgbImage()> make) = 0;
    virtual void toggleRecording() = 0;
    virtual bool recording() const = 0;
    // Empty when asked of the display, else why the display cannot (said on the overlay).
    virtual std::string toggleFullscreen() = 0;
    // What makes the frame on show as the host shows it from its picture: with the x-ray
    // view beside it where the host shows one. It holds what it needs of the view as it
    // is now, and may be called later, on another thread.
    virtual std::function<RgbImage(RgbImage)> shownView() const {
        return [](RgbImage image) { return image; };
    }
    // Paused or the speed changed (Controls::paused, Controls::speed); `pc` is the PC
    // being served, for a host that times virtual time against the wall clock.
    virtual void stateChanged(Pc& pc) = 0;
};

// A line of the controls' help, as --help and the manual list them: the keys as a
// viewer reads them, what they do, and the controls they are the keys of.
struct ControlHelp {
    const char* keys;
    const char* meaning;
    std::vector<Control> controls;
};
// Every control's help, in the order a viewer meets them.
const std::vector<ControlHelp>& controlsHelp();
// The controls that a key of the binding table acts on and no help line names (none).
std::vector<Control> controlsWithoutHelp();

// The name a screenshot of frame `frame` is saved under.
std::string screenshotName(uint64_t frame, bool dots);
// The name of a recording started at local time `started`, with the extension `ext`.
std::string recordingName(const std::tm& started, const char* ext);

class Controls {
  public:
    using Clock = std::chrono::steady_clock;

    // `hideBorder` and `nearest` are the run's --hide-border and --nearest (a
    // screenshot is cut and scaled as the host shows the frame). `now` is the clock
    // the overlay is timed by.
    Controls(ControlTarget& target, bool hideBorder, bool nearest,
             std::function<Clock::time_point()> now = Clock::now);

    // The run whose screens the jumps go to; none until a session is joined.
    void joined(RunRequests& run) { run_ = &run; }

    // A host key event, in the order they came; it takes effect at the next
    // applyDueKeys.
    void push(const HostKeyEvent& event) { queue_.push(event); }
    // The events due at this frame boundary: the controls' keys act here, the others
    // go to the PC.
    void applyDueKeys(Pc& pc);
    // The PC keyboard's own repeats, at each frame boundary.
    void sendRepeats(Pc& pc) { keys_.sendRepeats(pc); }
    // The host lost the keyboard: keys held are let go at once (or they would stick),
    // and fast forward with them.
    void focusLost(Pc& pc);

    bool paused() const { return paused_; }
    int speed() const { return speed_; }
    // While paused: true once for each step asked for, which it uses up.
    bool takeStep();

    // Shows the overlay for two seconds from now (the start of a run, a host key).
    void showOverlay();

    // The timeline shows while the pointer is over it (the host says so) and for two
    // seconds after a seek; `frame` is the frame on show. None while it does not show.
    void pointerOverTimeline(bool over) { pointerOverTimeline_ = over; }
    // A seek was made (by these controls or otherwise, --at included): two seconds.
    void showTimeline();
    std::optional<TimelineView> timeline(uint64_t frame) const;
    // A click on the timeline at `at` (0 to 1): a seek to that frame of the run.
    void seekToTimeline(double at);
    // A line the overlay says for four seconds, over the keys' line.
    void notice(std::string text);
    // The overlay's lines while it shows: the screen's name with its description, what the
    // run is doing, and the keys (or the notice); none otherwise.
    std::vector<std::string> overlayLines() const;
    // The window's title for what the run is doing.
    const char* title() const;

  private:
    bool keyDown(const HostKeyEvent& event, Pc& pc);
    void keyUp(const HostKeyEvent& event, Pc& pc);
    void act(Control control, const HostKeyEvent& event, Pc& pc);
    void setSpeed(int speed, Pc& pc);
    void setPaused(bool paused, Pc& pc);
    void screenshot(bool dots);

    ControlTarget& target_;
    RunRequests* run_ = nullptr;
    bool hideBorder_, nearest_;
    std::function<Clock::time_point()> now_;
    KeyLayer keys_;
    KeyEventQueue queue_;
    bool paused_ = false;
    int speed_ = 1;
    int stepsPending_ = 0;
    Clock::time_point overlayUntil_{};
    Clock::time_point timelineUntil_{};
    bool pointerOverTimeline_ = false;
    std::string notice_;
    Clock::time_point noticeUntil_{};
};

}  // namespace retrace::host
